// How a command line is read into the programs of a pipe: the learner's pipe
// lines must reach the two programs exactly as an interpreter hands them over.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "command_stages.h"

namespace {

enum { MAX_STAGES = 4 };

// Each stage as NAME[TAIL] then its redirections, stages joined by " # ";
// "bad pipe" or the problem parse_stage names for a line it refuses. Read as
// SvarCOM reads it, the pipe's ends then take the line's redirections.
std::string read_line(const std::string &text, QuoteRule rule = QUOTES_KEEP_OPERATORS) {
    char line[300];
    snprintf(line, sizeof line, "%s", text.c_str());
    char *pieces[MAX_STAGES];
    int count = split_pipeline(line, pieces, MAX_STAGES, rule);
    if (count < 0) return "bad pipe";
    CommandStage stages[MAX_STAGES];
    for (int i = 0; i < count; ++i) {
        const char *problem = "";
        if (!parse_stage(pieces[i], &stages[i], &problem, rule)) return problem;
    }
    if (rule == QUOTES_KEEP_NOTHING && count > 1) move_redirections_to_pipe_ends(stages, count);
    std::string read;
    for (int i = 0; i < count; ++i) {
        const CommandStage &stage = stages[i];
        read += std::string(i ? " # " : "") + stage.program + "[" + stage.tail + "]";
        if (stage.input[0]) read += std::string(" <") + stage.input;
        if (stage.output[0]) read += std::string(stage.append_output ? " >>" : " >") + stage.output;
        if (stage.errors[0]) read += std::string(" 2>") + stage.errors;
    }
    return read;
}

struct LineCase {
    std::string text;
    std::string read;
};

TEST(CommandStages, ReadsProgramsTailsAndRedirections) {
    const LineCase cases[] = {
        {"", ""},
        {" \t ", ""},
        {"C:\\ERRSTASH.COM /q,RESULT", "C:\\ERRSTASH.COM[ /q,RESULT]"},
        // A pass of the learning: quotes keep the operators.
        {"C:\\E.COM \"/<>qnx7\" |C:\\E.COM \"/<>qnt7\" \\@B0.$$$ \\@A0.$$$",
         "C:\\E.COM[ \"/<>qnx7\"] # C:\\E.COM[ \"/<>qnt7\" \\@B0.$$$ \\@A0.$$$]"},
        {"  PROG", "PROG[]"},
        {"ERRSTASH/q,R", "ERRSTASH[/q,R]"},
        {"PROG \"a|b\" c", "PROG[ \"a|b\" c]"},
        {"A | B | C", "A[] # B[] # C[]"},
        {"A|B|C|D", "A[] # B[] # C[] # D[]"},
        // Redirections come out wherever they stand; blanks stay but at the end.
        {"PROG <IN.TXT >OUT.TXT x", "PROG[   x] <IN.TXT >OUT.TXT"},
        {"P a <IN.TXT b", "P[ a  b] <IN.TXT"},
        {"P <I>O", "P[] <I >O"},
        {"<IN PROG x", "PROG[ x] <IN"},
        {"PROG >> LOG x", "PROG[  x] >>LOG"},
        {"P a>> LOG.TXT", "P[ a] >>LOG.TXT"},
        {"P a >A >B", "P[ a] >B"},
        {"P /x 2> ERR.TXT", "P[ /x] 2>ERR.TXT"},
        {"2>E P", "P[] 2>E"},
        {"P a2>b", "P[ a2] >b"},
        {"P \"a > b < c\" d", "P[ \"a > b < c\" d]"},
        {"P \"unclosed > x", "P[ \"unclosed > x]"},
    };
    for (const LineCase &c : cases) EXPECT_EQ(read_line(c.text), c.read) << c.text;
}

TEST(CommandStages, RefusesWhatCannotRun) {
    const std::string long_name(PATH_TEXT_MAX + 1, 'N');
    const std::string longest_tail = "P " + std::string(TAIL_TEXT_MAX - 1, 'x');
    const LineCase cases[] = {
        {"| B", "bad pipe"},
        {"A |", "bad pipe"},
        {"A || B", "bad pipe"},
        {"A|B|C|D|E", "bad pipe"},
        {"\"quoted\"", "missing program name"},
        {"> OUT", "missing program name"},
        {"<IN.TXT", "missing program name"},
        {long_name, "program name too long"},
        {"P >", "missing file name"},
        {"P 2>  ", "missing file name"},
        // Unquoted, "/<>" is a redirection whose file name is missing.
        {"PROG /<>qnx7", "missing file name"},
        {"P >" + long_name, "file name too long"},
        {"<" + long_name + " P", "file name too long"},
        {longest_tail + "x", "command line too long"},
    };
    for (const LineCase &c : cases) EXPECT_EQ(read_line(c.text), c.read) << c.text;
    EXPECT_EQ(read_line(longest_tail), "P[" + longest_tail.substr(1) + "]");
}

TEST(CommandStages, AStageOnItsOwnStopsAtABar) {
    CommandStage stage;
    const char *problem = "";
    EXPECT_EQ(parse_stage("", &stage, &problem, QUOTES_KEEP_OPERATORS), 0);
    EXPECT_STREQ(problem, "missing program name");
    EXPECT_EQ(parse_stage("P < | x", &stage, &problem, QUOTES_KEEP_OPERATORS), 0);
    EXPECT_STREQ(problem, "missing file name");
}

// SvarCOM cuts its line at every < > |, quoted or not, and a file name runs
// to the next of them: a learning line's copies lose their argument but "/",
// and its second copy's redirection goes to the pipe's end.
TEST(CommandStages, ReadAsSvarcomQuotesKeepNothing) {
    const std::string long_name(PATH_TEXT_MAX + 1, 'N');
    const LineCase cases[] = {
        {"EXITWITH 1 \"/<>qnx145\" x", "EXITWITH[ 1 \"/] >qnx145\" x"},
        {"C:\\E.COM \"/<>qnx7\" |C:\\E.COM \"/<>qnt7\" \\@A0.$$$",
         "C:\\E.COM[ \"/] # C:\\E.COM[ \"/] >qnt7\" \\@A0.$$$"},
        {"PROG \"a|b\" c", "PROG[ \"a] # b[\" c]"},
        // A's output goes to the line's end, B's input comes to its start.
        {"A >X | B <Y | C", "A[] <Y # B[] # C[] >X"},
        {"A >X | B >>Y", "A[] # B[] >>Y"},
        {"P >OUT x", "P[] >OUT x"},
        {"P > OUT.TXT 2> ERR.TXT", "P[] >OUT.TXT 2>ERR.TXT"},
        {"P a2>b", "P[ a2] >b"},
        {"P >A >B", "P[] >B"},
        {"P <I>O", "P[] <I >O"},
        {"P >", "P[]"},
        {"P ab\"", "P[ ab\"]"},
        {"<IN P", "missing program name"},
        {"| B", "bad pipe"},
        {"P >" + long_name, "file name too long"},
        {"P >" + std::string(PATH_TEXT_MAX, 'N') + "   ", "P[] >" + std::string(PATH_TEXT_MAX, 'N')},
    };
    for (const LineCase &c : cases) EXPECT_EQ(read_line(c.text, QUOTES_KEEP_NOTHING), c.read) << c.text;
}

}  // namespace
