// The normal run, whole: the simulated interpreter starts ERRSTASH.COM, which
// reads the primary interpreter's errorlevel through the table, as a first
// start under it leaves the table (dossim --proven: DOS 5.0's shipped offset
// proven and tied to the primary's fingerprint).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim_run.h"

static bool has(const std::vector<std::string> &strings, const std::string &s) {
    return std::find(strings.begin(), strings.end(), s) != strings.end();
}

struct NormalCase {
    unsigned errorlevel;
    std::string argument;
    int exit_code;
    std::string report;    // standard output
    std::string variable;  // the string expected in the environment, or ""
};

TEST(NormalRunScenario, ReportVariableAndExitCode) {
    const NormalCase cases[] = {
        {3, "/,RESULT", 3, "errorlevel=(3->3)", "RESULT=3"},
        {3, "", 3, "errorlevel=(3->3)", "ERR_LEVEL=3"},
        {3, "/+1,result", 4, "errorlevel=(3->4)", "RESULT=3"},
        {3, "/-5", 254, "errorlevel=(3->254)", "ERR_LEVEL=3"},
        {7, "/X0", 0, "errorlevel=(7->0)", "ERR_LEVEL=7"},
        {9, "/X300", 44, "errorlevel=(9->44)", "ERR_LEVEL=9"},
        {3, "/Q,RESULT", 3, "", "RESULT=3"},
        {255, "/q", 255, "", "ERR_LEVEL=255"},
        {3, "/N", 3, "errorlevel=(3->3)", ""},
    };
    for (const NormalCase &c : cases) {
        SCOPED_TRACE("errorlevel " + std::to_string(c.errorlevel) + " " + c.argument);
        SimMachineFolder machine;
        std::vector<std::string> args;
        if (!c.argument.empty()) args.push_back(c.argument);
        SimRun run = machine.run({"--proven", "--errorlevel", std::to_string(c.errorlevel)}, args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.out, c.report);
        EXPECT_EQ(run.err, "");
        std::vector<std::string> expected = {"COMSPEC=C:\\COMMAND.COM"};
        if (!c.variable.empty()) expected.push_back(c.variable);
        EXPECT_EQ(run.environment, expected);
        EXPECT_EQ(run.commands_run, 0u);
        EXPECT_TRUE(run.memory_freed);
    }
}

TEST(NormalRunScenario, ReplacesTheOldValueAndKeepsTheRest) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--proven", "--errorlevel", "2", "--env", "RESULT=12", "--env", "PATH=C:\\DOS",
                              "--env", "MY_RESULT=5"},
                             {"/q,Result"});
    EXPECT_EQ(run.environment, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS",
                                                         "MY_RESULT=5", "RESULT=2"}));
}

TEST(NormalRunScenario, KeepsTheProgramPathBehindTheList) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--proven", "--errorlevel", "3", "--env-tail", "--env", "PROMPT=$P$G"},
                             {"/,RESULT"});
    EXPECT_EQ(run.environment, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM",
                                                         "PROMPT=$P$G", "RESULT=3"}));
    EXPECT_EQ(run.environment_tail, "\\x01\\x00C:\\COMMAND.COM");
}

TEST(NormalRunScenario, FullEnvironmentIsReportedAndTheRunGoesOn) {
    SimMachineFolder machine;
    // COMSPEC=C:\COMMAND.COM, its zero and the closing zero fill 24 of 32 bytes.
    SimRun run = machine.run({"--proven", "--errorlevel", "6", "--env-size", "2"}, {"/,result"});
    EXPECT_EQ(run.err, "No space to set RESULT\r\n");
    EXPECT_EQ(run.out, "errorlevel=(6->6)");
    EXPECT_EQ(run.exit_code, 6);
    EXPECT_FALSE(has(run.environment, "RESULT=6"));
}

TEST(NormalRunScenario, UsageNamesTheProgramFromItsPath) {
    SimMachineFolder machine;
    machine.install_program("C:\\TOOLS\\SAVEEL.COM");
    SimRun run = machine.run({"--argv0", "C:\\TOOLS\\SAVEEL.COM"}, {"/Z"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.substr(0, 10), "SAVEEL  [/");
    const std::string tail = "\r\n DOS versions learnt:  3.30 4.0 5.0 6.0 6.20 7.10";
    ASSERT_GT(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    EXPECT_EQ(run.environment, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM"}));

    // Before DOS 3.0 a program is not told its path.
    SimRun old_dos = machine.run({"--argv0", "C:\\TOOLS\\SAVEEL.COM", "--version", "2.11"}, {"/Z"});
    EXPECT_EQ(old_dos.out.substr(0, 12), "ERRSTASH  [/");
}

TEST(NormalRunScenario, ChildModeAloneNeitherReportsNorWrites) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--errorlevel", "3"}, {"/<>QNX145"});
    EXPECT_EQ(run.exit_code, 145);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.environment, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM"}));
}
