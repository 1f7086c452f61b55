// Whole runs under an interpreter that reads its lines as SvarCOM does
// (dossim --quotes svarcom): every <, > and | is an operator, quoted or not,
// and a /C line's pipe runs its first program alone, whose output stays in
// a file of the interpreter's. A learning line's first copy then arrives as
// an ordinary run with the argument "/", and would learn in turn without the
// mark that every interpreter a learning run starts carries first in its
// environment, ahead of any string of the same name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "sim_run.h"

static const std::string COMSPEC = "COMSPEC=C:\\COMMAND.COM";
static const std::string LINE_NOT_RUN = "Unable to learn: COMSPEC's interpreter cannot run its command line\r\n";
static const int SHIPPED = 12;  // the shipped slots, which learning appends after

// The first command line runs, its copy finds the mark and ends silently,
// the second copy never starts, and the learning run ends there with one
// line: one command line, nothing written, and of the files only the
// pipe's that the interpreter leaves, in TEMP's folder or the root. A
// string ERRSTASH=5 of the user's own, ahead of the mark's place before
// the mark stood first, hides nothing now (it hid the mark, and each copy
// learnt in turn, one level deeper each time).
TEST(QuoteManglingScenario, LearningEndsAfterTheFirstCommandLine) {
    const struct {
        const char *temp;    // TEMP's value, or null
        std::string folder;  // where the pipe's file lies, from C:\ on
        const char *own;     // a string of the mark's name, or null
    } cases[] = {
        {nullptr, "", nullptr},
        {"C:\\TMP", "TMP\\", nullptr},
        {"\\TMP\\", "TMP\\", nullptr},
        {nullptr, "", "ERRSTASH=5"},
        {"C:\\TMP", "TMP\\", "ERRSTASH=5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.temp ? c.temp : "TEMP unset") + (c.own ? std::string(", ") + c.own : ""));
        SimMachineFolder machine;
        machine.install_program();
        mkdir(machine.host_path("C:\\TMP").c_str(), 0755);
        const std::string exe = machine.host_path("C:\\ERRSTASH.COM");
        const std::string before = read_host_file(exe);
        std::vector<std::string> options = {"--quotes", "svarcom", "--version", "7.10",
                                            "--errorlevel", "9"};
        std::vector<std::string> environment = {COMSPEC};
        if (c.own) {
            options.insert(options.end(), {"--env", c.own});
            environment.push_back(c.own);
        }
        if (c.temp) {
            options.insert(options.end(), {"--env", std::string("TEMP=") + c.temp});
            environment.push_back(std::string("TEMP=") + c.temp);
        }
        SimRun run = machine.run(options, {"/,R"});
        EXPECT_EQ(run.err, LINE_NOT_RUN);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.commands_run, 1u);
        // The program, then the first copy, writing into the pipe's file.
        EXPECT_EQ(run.outputs, "CF");
        EXPECT_EQ(run.environment, environment);
        EXPECT_EQ(run.table_count, SHIPPED);
        EXPECT_TRUE(read_host_file(exe) == before) << "ERRSTASH.COM changed";
        const std::map<std::string, long> files = {{"COMMAND.COM", run.files["COMMAND.COM"]},
                                                   {"ERRSTASH.COM", (long)before.size()},
                                                   {c.folder + "AAAAAAAA", 0}};
        EXPECT_EQ(run.files, files);
        EXPECT_TRUE(run.memory_freed);
    }
}

// Where the table ties an entry to the interpreter (dossim --proven, as a
// start under an interpreter of the same build that reads its lines as
// COMMAND.COM does leaves it), nothing is learnt and no line runs: the
// mangling interpreter is read as any other.
TEST(QuoteManglingScenario, AnEntryTiedToItIsReadAsUsual) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--proven", "--quotes", "svarcom", "--version", "5.0", "--errorlevel", "3"},
                             {"/,R"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "errorlevel=(3->3)");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.environment, (std::vector<std::string>{COMSPEC, "R=3"}));
    EXPECT_EQ(run.commands_run, 0u);
    EXPECT_EQ(run.table_count, SHIPPED + 2);
}

// DOS 5.0's shipped entry is a hint: its proof cannot run under this
// interpreter (the batch file's quoted < > cut its lines, so no copy leaves
// a file), nor can learning's first line after it. Two command lines, that
// one line said, nothing written; of the files only the first line's pipe.
TEST(QuoteManglingScenario, AHintIsNeitherProvenNorLearnt) {
    SimMachineFolder machine;
    machine.install_program();
    const std::string before = read_host_file(machine.host_path("C:\\ERRSTASH.COM"));
    SimRun run = machine.run({"--quotes", "svarcom", "--version", "5.0", "--errorlevel", "3"}, {"/,R"});
    EXPECT_EQ(run.err, LINE_NOT_RUN);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.environment, (std::vector<std::string>{COMSPEC}));
    EXPECT_EQ(run.commands_run, 2u);
    EXPECT_EQ(run.table_count, SHIPPED);
    EXPECT_TRUE(read_host_file(machine.host_path("C:\\ERRSTASH.COM")) == before);
    const std::map<std::string, long> files = {{"COMMAND.COM", run.files["COMMAND.COM"]},
                                               {"ERRSTASH.COM", (long)before.size()},
                                               {"AAAAAAAA", 0}};
    EXPECT_EQ(run.files, files);
}
