// The simulated interpreter's reading of a command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_stages.h"

struct StageText {
    std::string program, tail, input, output;
    bool append;
    bool operator==(const StageText &o) const {
        return program == o.program && tail == o.tail && input == o.input &&
               output == o.output && append == o.append;
    }
};

static void PrintTo(const StageText &s, std::ostream *os) {
    *os << "{" << s.program << "|" << s.tail << "|<" << s.input << "|>" << s.output
        << (s.append ? "(append)" : "") << "}";
}

static std::vector<StageText> stages_of(const char *text, int *count) {
    CommandStage stages[SIM_MAX_STAGES];
    *count = split_command_stages(text, stages);
    std::vector<StageText> out;
    for (int i = 0; i < *count; ++i)
        out.push_back({stages[i].program, stages[i].tail, stages[i].input, stages[i].output,
                       stages[i].append});
    return out;
}

struct StagesCase {
    const char *text;
    std::vector<StageText> expected;
};

TEST(CommandStages, SplitsPipesAndRedirections) {
    const StagesCase cases[] = {
        {"C:\\ERRSTASH.COM /q,RESULT", {{"C:\\ERRSTASH.COM", " /q,RESULT", "", "", false}}},
        {"C:\\E.COM \"/<>qnx7\" |C:\\E.COM \"/<>qnt7\" \\@B0.$$$ \\@A0.$$$",
         {{"C:\\E.COM", " \"/<>qnx7\" ", "", "", false},
          {"C:\\E.COM", " \"/<>qnt7\" \\@B0.$$$ \\@A0.$$$", "", "", false}}},
        {"  PROG", {{"PROG", "", "", "", false}}},
        {"PROG/Q", {{"PROG", "/Q", "", "", false}}},
        {"PROG \"a|b\" c", {{"PROG", " \"a|b\" c", "", "", false}}},
        {"PROG <IN.TXT >OUT.TXT x", {{"PROG", "   x", "IN.TXT", "OUT.TXT", false}}},
        {"PROG >> LOG x", {{"PROG", "  x", "", "LOG", true}}},
        {"A | B | C", {{"A", " ", "", "", false}, {"B", " ", "", "", false}, {"C", "", "", "", false}}},
    };
    for (const StagesCase &c : cases) {
        int count;
        EXPECT_EQ(stages_of(c.text, &count), c.expected) << c.text;
    }
}

TEST(CommandStages, RefusesBrokenLines) {
    // An unquoted "/<>" is a redirection whose file name is missing.
    const char *broken[] = {"| B", "A |", "A || B", "PROG >", "PROG /<>qnx7", "<IN.TXT",
                            "A|A|A|A|A|A|A|A|A"};
    for (const char *text : broken) {
        int count;
        stages_of(text, &count);
        EXPECT_EQ(count, -1) << text;
    }
    int count;
    stages_of(" \t ", &count);
    EXPECT_EQ(count, 0);
}
