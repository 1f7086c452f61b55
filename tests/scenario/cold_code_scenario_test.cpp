// The runs that need the cold code (the clear, learning, a copy that scans
// or filters) read it in from the program's own file first; when that file
// was renamed or cut short since the start, or DOS gives no path, they end
// with a message and exit code 1 before anything is written. The other runs
// never read it: they go on as ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_run.h"

namespace {

const std::string PROGRAM = "C:\\ERRSTASH.COM";
const std::string NOT_READ = "Fail to read file C:\\ERRSTASH.COM\r\n";
const std::vector<std::string> ONLY_COMSPEC = {"COMSPEC=C:\\COMMAND.COM"};

struct LostFileCase {
    const char *what;
    std::vector<std::string> options;
    std::vector<std::string> args;
    const char *input;  // the answer to the clear's question
};

// The file as the run left it, where the change put it.
std::string file_after(const SimMachineFolder &machine, const std::string &change) {
    return read_host_file(machine.host_path(change == "moved" ? "C:\\ERRSTASH.OLD" : PROGRAM));
}

TEST(ColdCodeScenario, ALostOwnFileEndsTheRunBeforeItWrites) {
    const LostFileCase cases[] = {
        {"the clear, answered yes", {}, {"/\xE0"}, "y"},
        {"learning on a version the table lacks", {"--version", "7.10"}, {"/,RESULT"}, ""},
        {"a copy that scans", {}, {"/<>qnt3", "C:\\@A0.$$$"}, ""},
        {"a copy that filters", {}, {"/<>qnt3", "C:\\@B0.$$$", "C:\\@A0.$$$"}, ""},
    };
    for (const LostFileCase &c : cases) {
        for (const std::string change : {"moved", "cut"}) {
            SCOPED_TRACE(std::string(c.what) + ", the file " + change);
            SimMachineFolder machine;
            machine.install_program();
            std::string before = read_host_file(machine.host_path(PROGRAM));
            if (c.args.size() == 3) write_host_file(machine.host_path("C:\\@A0.$$$"), "\xA3\x02");
            std::vector<std::string> options = c.options;
            options.insert(options.end(), {"--errorlevel", "3", "--program-file", change});
            SimRun run = machine.run(options, c.args, c.input);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.err, NOT_READ);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.environment, ONLY_COMSPEC);
            EXPECT_EQ(run.commands_run, 0u);
            EXPECT_EQ(run.files.count("@B0.$$$"), 0u);
            EXPECT_EQ(run.files.count("@A0.$$$"), c.args.size() == 3 ? 1u : 0u);
            if (change == "cut") before.pop_back();
            EXPECT_TRUE(file_after(machine, change) == before) << "the program's file was written";
        }
    }
}

TEST(ColdCodeScenario, BeforeDos3TheClearAndLearningHaveNoFileToReadFrom) {
    for (const std::vector<std::string> &args : {std::vector<std::string>{"/\xE0"},
                                                 std::vector<std::string>{"/,RESULT"}}) {
        SCOPED_TRACE(args[0]);
        SimMachineFolder machine;
        machine.install_program();
        std::string before = read_host_file(machine.host_path(PROGRAM));
        SimRun run = machine.run({"--version", "2.11", "--errorlevel", "3"}, args, "y");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "Own file unknown under DOS 2\r\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.environment, ONLY_COMSPEC);
        EXPECT_EQ(run.commands_run, 0u);
        EXPECT_TRUE(read_host_file(machine.host_path(PROGRAM)) == before);
    }
}

TEST(ColdCodeScenario, RunsWithoutColdCodeNeverReadTheRestOfTheFile) {
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string out_start;
        std::vector<std::string> environment;
    } cases[] = {
        {{"/,RESULT"}, 3, "errorlevel=(3->3)", {"COMSPEC=C:\\COMMAND.COM", "RESULT=3"}},
        {{"/Z"}, 0, "ERRSTASH  [/", ONLY_COMSPEC},
        {{"/<>qnx145"}, 145, "", ONLY_COMSPEC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        SimMachineFolder machine;
        machine.install_program();
        // A shell this copy has already proven: its normal run reads at once.
        SimRun run = machine.run({"--proven", "--errorlevel", "3", "--program-file", "moved"}, c.args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start);
        EXPECT_EQ(run.environment, c.environment);
    }
}

}  // namespace
