// TESTSH's line reading on the host: the learner's pipe lines must reach the
// two programs exactly as the real interpreter hands them over.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string split_to_text(const char *line)
{
    char buffer[200];
    char *stages[PIPE_STAGES_MAX];
    strcpy(buffer, line);
    int count = split_pipeline(buffer, stages, PIPE_STAGES_MAX);
    if (count < 0)
        return "error";
    std::string joined;
    for (int i = 0; i < count; ++i)
        joined += std::string(i ? "#" : "") + stages[i];
    return joined;
}

TEST(SplitPipeline, CutsAtBarsOutsideQuotes)
{
    struct Case {
        const char *line;
        const char *stages;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"A /x", "A /x"},
        {"A \"/<>qnx145\" |B \"/<>qnt145\" \\@A0.$$$",
         "A \"/<>qnx145\" #B \"/<>qnt145\" \\@A0.$$$"},
        {"A \"x|y\" | B", "A \"x|y\" # B"},
        {"A|B|C|D", "A#B#C#D"},
        {"A|B|C|D|E", "error"},
        {"A |", "error"},
        {"| B", "error"},
        {"A || B", "error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.stages, split_to_text(c.line)) << c.line;
}

struct StageCase {
    const char *text;
    const char *program;
    const char *tail;
    const char *input;
    const char *output;
    int append;
    const char *errors;
};

TEST(ParseStage, SeparatesNameTailAndRedirections)
{
    const StageCase cases[] = {
        {"C:\\ERRSTASH.COM \"/<>qnx145\" ", "C:\\ERRSTASH.COM", " \"/<>qnx145\"", "", "", 0, ""},
        {"  PROG", "PROG", "", "", "", 0, ""},
        {"ERRSTASH/q,R", "ERRSTASH", "/q,R", "", "", 0, ""},
        {"P a <IN.TXT b", "P", " a  b", "IN.TXT", "", 0, ""},
        {"P >OUT.TXT", "P", "", "", "OUT.TXT", 0, ""},
        {"P a>> LOG.TXT", "P", " a", "", "LOG.TXT", 1, ""},
        {"P /x 2> ERR.TXT", "P", " /x", "", "", 0, "ERR.TXT"},
        {"P a2>b", "P", " a2", "", "b", 0, ""},
        {"P <I>O", "P", "", "I", "O", 0, ""},
        {"P \"a > b < c\" d", "P", " \"a > b < c\" d", "", "", 0, ""},
        {"P \"unclosed > x", "P", " \"unclosed > x", "", "", 0, ""},
    };
    for (const StageCase &c : cases) {
        StageCommand command;
        const char *problem = "";
        ASSERT_EQ(1, parse_stage(c.text, &command, &problem)) << c.text << ": " << problem;
        EXPECT_STREQ(c.program, command.program) << c.text;
        EXPECT_STREQ(c.tail, command.tail) << c.text;
        EXPECT_STREQ(c.input, command.input) << c.text;
        EXPECT_STREQ(c.output, command.output) << c.text;
        EXPECT_EQ(c.append, command.append_output) << c.text;
        EXPECT_STREQ(c.errors, command.errors) << c.text;
    }
}

TEST(ParseStage, RefusesWhatCannotRun)
{
    const std::string long_name(PATH_TEXT_MAX + 1, 'N');
    const std::string longest_tail = "P " + std::string(TAIL_TEXT_MAX - 1, 'x');
    const std::string long_tail = longest_tail + "x";
    struct Case {
        std::string text;
        const char *problem;
    } cases[] = {
        {"", "missing program name"},
        {"\"quoted\"", "missing program name"},
        {"> OUT", "missing program name"},
        {long_name, "program name too long"},
        {"P >", "missing file name"},
        {"P < | x", "missing file name"},
        {"P 2>  ", "missing file name"},
        {"P >" + long_name, "file name too long"},
        {long_tail, "command line too long"},
    };
    for (const Case &c : cases) {
        StageCommand command;
        const char *problem = "";
        EXPECT_EQ(0, parse_stage(c.text.c_str(), &command, &problem)) << c.text;
        EXPECT_STREQ(c.problem, problem) << c.text;
    }
    StageCommand command;
    const char *problem = "";
    EXPECT_EQ(1, parse_stage(longest_tail.c_str(), &command, &problem));
    EXPECT_EQ(size_t(TAIL_TEXT_MAX), strlen(command.tail));
}

int fake_lookup(const char *name, char *value, int size)
{
    const char *found = 0;
    if (strcmp(name, "RESULT") == 0)
        found = "3";
    else if (strcmp(name, "EMPTY") == 0)
        found = "";
    else if (strcmp(name, "LONG") == 0)
        found = "0123456789";
    if (!found)
        return 0;
    snprintf(value, size_t(size), "%s", found);
    return 1;
}

TEST(ExpandVariables, ReplacesNamesFromTheLookup)
{
    struct Case {
        const char *text;
        const char *expanded;
    } cases[] = {
        {"RESULT=%RESULT%.", "RESULT=3."},
        {"%RESULT%%RESULT%", "33"},
        {"[%MISSING%][%EMPTY%]", "[][]"},
        {"100%% sure", "100% sure"},
        {"50% and", "50% and"},
        {"%", "%"},
        {"a%%b%RESULT%", "a%b3"},
    };
    for (const Case &c : cases) {
        char out[100];
        EXPECT_EQ(1, expand_variables(c.text, out, sizeof out, fake_lookup)) << c.text;
        EXPECT_STREQ(c.expanded, out) << c.text;
    }
}

TEST(ExpandVariables, CutsAtTheBufferAndSaysSo)
{
    char out[8];
    EXPECT_EQ(0, expand_variables("ab%LONG%", out, sizeof out, fake_lookup));
    EXPECT_STREQ("ab01234", out);
    EXPECT_EQ(0, expand_variables("abcdefghij", out, sizeof out, fake_lookup));
    EXPECT_STREQ("abcdefg", out);
    EXPECT_EQ(1, expand_variables("abcdef%RESULT%", out, sizeof out, fake_lookup));
    EXPECT_STREQ("abcdef3", out);
}

}  // namespace
