// The learning driver in-process. The secondary interpreters are stood in
// for by this file's run_command: it plays both copies of each command line
// on a segment of its own, so the driver's command lines, its loop and its
// exits are seen directly. Whole runs through the simulated interpreter are
// the scenario tests' business.
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "learn/learning.h"
#include "machine_fixture.h"
#include "shell/dos_services.h"
#include "sim_files.h"
#include "sim_machine.h"
#include "sim_run.h"
#include "table/address_table.h"

namespace {

struct StandInInterpreter {
    Segment segment = 0;
    int errorlevel_offset = -1;   // -1: it keeps its errorlevel elsewhere
    int decoy_offset = -1;        // a byte that mirrors the errorlevel...
    size_t decoy_commands = 0;    // ...during the first this many commands
    size_t refuse_from = 100000;  // commands from this index on cannot be run
    std::vector<std::string> commands;
};

StandInInterpreter interpreter;

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
            word = word.substr(1, word.size() - 2);
        result.push_back(word);
    }
    return result;
}

}  // namespace

// "P /<>qnxN |P /<>qntN OUT [IN]": the first copy ends with N, which the
// interpreter stores; the second scans or filters for N.
int run_command(const char *text) {
    interpreter.commands.push_back(text);
    if (interpreter.commands.size() > interpreter.refuse_from) return -1;
    std::string line = text;
    size_t bar = line.find('|');
    std::vector<std::string> first = words(line.substr(0, bar));
    std::vector<std::string> second = words(line.substr(bar + 1));
    uint8_t level = (uint8_t)atoi(first.at(1).c_str() + strlen("/<>qnx"));
    if (interpreter.errorlevel_offset >= 0)
        *sim_address(interpreter.segment, (uint16_t)interpreter.errorlevel_offset) = level;
    if (interpreter.decoy_offset >= 0 && interpreter.commands.size() <= interpreter.decoy_commands)
        *sim_address(interpreter.segment, (uint16_t)interpreter.decoy_offset) = level;
    uint8_t value = (uint8_t)atoi(second.at(1).c_str() + strlen("/<>qnt"));
    if (second.size() == 3)
        scan_candidates(interpreter.segment, value, second[2].c_str());
    else
        filter_candidates(interpreter.segment, value, false, second[3].c_str(), second[2].c_str());
    return 0;
}

namespace {

const char PROGRAM[] = "C:\\ERRSTASH.COM";

// The text as a POSIX extended regular expression matching just itself.
std::string literally(const std::string &text) {
    std::string pattern = "^";
    for (char c : text) {
        if (strchr(".[]{}()\\*+?^$|", c)) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

void print_commands_run() {
    fprintf(stderr, "[%zu commands, the last: %s]", interpreter.commands.size(),
            interpreter.commands.back().c_str());
}

// DOS 7.10, missing from every table; a drive holding a copy of the program
// with the shipped five entries; the owning shell holds 3 at 02A3h.
class Learning : public ::testing::Test {
protected:
    void SetUp() override {
        drive = folder.dir() + "/C";
        std::filesystem::create_directory(drive);
        sim_set_root(drive.c_str());
        shell = make_shell(0x0A07, std::string(2, '\0'), 1).shell;
        *sim_address(shell, 0x02A3) = 3;
        interpreter = StandInInterpreter();
        interpreter.segment = sim_make_psp(0x1000, 0, 0);

        const uint8_t shipped[] = {5, 0, 0x03, 0x1E, 0xEA, 0x0B, 0x04, 0x00, 0x2B, 0x0F,
                                   0x05, 0x00, 0xA3, 0x02, 0x06, 0x00, 0x66, 0x03,
                                   0x06, 0x14, 0x6B, 0x03};
        executable = std::string("\xB4\x4C code ") + "PsWd" +
                     std::string((const char *)shipped, sizeof shipped) +
                     std::string(400 - 20, '\0') + "more code";
        write_host_file(drive + "/ERRSTASH.COM", executable);
    }
    void TearDown() override { sim_set_root(nullptr); }
    // Learning returns the owning shell's 3 and says what it writes.
    void expect_learns_02A3() {
        testing::internal::CaptureStderr();
        EXPECT_EQ(3, learn_address(PROGRAM, shell, 0));
        EXPECT_EQ("Self upgrade with offset 0x02A3 for DOS 7.10\n",
                  testing::internal::GetCapturedStderr());
    }
    bool candidate_files_left() {
        return std::filesystem::exists(drive + "/@A0.$$$") ||
               std::filesystem::exists(drive + "/@B0.$$$");
    }

    SimMachineFolder folder;
    std::string drive;
    std::string executable;
    Segment shell = 0;
};

TEST_F(Learning, ResolvesAtTheFirstCountAndUpgradesTheExecutable) {
    interpreter.errorlevel_offset = 0x02A3;
    expect_learns_02A3();
    ASSERT_EQ(1u, interpreter.commands.size());
    EXPECT_EQ("C:\\ERRSTASH.COM \"/<>qnx145\" |C:\\ERRSTASH.COM \"/<>qnt145\" \\@A0.$$$",
              interpreter.commands[0]);
    EXPECT_FALSE(candidate_files_left());
    // The count, slot 5 and the owning shell's fingerprint in slot 6 change,
    // nothing else.
    std::string upgraded = executable;
    size_t count = upgraded.find("PsWd") + 4;
    upgraded[count] = 7;
    uint16_t fingerprint = interpreter_fingerprint();
    const char slots[] = {7, 10, (char)0xA3, 0x02, (char)0xFF, (char)0xFF, (char)fingerprint,
                          (char)(fingerprint >> 8)};
    upgraded.replace(count + 2 + 5 * 4, 8, slots, 8);
    EXPECT_EQ(upgraded, read_host_file(drive + "/ERRSTASH.COM"));
}

TEST_F(Learning, PassesNarrowTheCandidatesWithTwoValuesEach) {
    interpreter.errorlevel_offset = 0x02A3;
    interpreter.decoy_offset = 0x0500;
    interpreter.decoy_commands = 2;  // it follows 145 and 0, then stays at 0
    expect_learns_02A3();
    ASSERT_EQ(3u, interpreter.commands.size());
    EXPECT_EQ("C:\\ERRSTASH.COM \"/<>qnx0\" |C:\\ERRSTASH.COM \"/<>qnt0\" \\@B0.$$$ \\@A0.$$$",
              interpreter.commands[1]);
    EXPECT_EQ("C:\\ERRSTASH.COM \"/<>qnx1\" |C:\\ERRSTASH.COM \"/<>qnt1\" \\@A0.$$$ \\@B0.$$$",
              interpreter.commands[2]);
    EXPECT_FALSE(candidate_files_left());
}

TEST_F(Learning, ACommandThatCannotRunEndsTheRunAndRemovesTheFiles) {
    interpreter.errorlevel_offset = 0x02A3;
    interpreter.decoy_offset = 0x0500;
    interpreter.decoy_commands = 1000;
    interpreter.refuse_from = 1;  // the scan runs, pass 0 cannot
    EXPECT_EXIT(learn_address(PROGRAM, shell, 0), ::testing::ExitedWithCode(1),
                literally("Recursive shell failure (path of C:\\ERRSTASH.COM too long?)\n"));
    EXPECT_FALSE(candidate_files_left());
}

TEST_F(Learning, NoInterpreterAtAllFailsAtPassZero) {
    interpreter.refuse_from = 0;
    EXPECT_EXIT(learn_address(PROGRAM, shell, 0), ::testing::ExitedWithCode(1),
                literally("Fail to read file \\@A0.$$$\n"
                          "Recursive shell failure (path of C:\\ERRSTASH.COM too long?)\n"));
    EXPECT_FALSE(candidate_files_left());
}

TEST_F(Learning, AnEmptyFirstScanRunsAll257Passes) {
    EXPECT_EXIT(
        {
            atexit(print_commands_run);
            learn_address(PROGRAM, shell, 0);
        },
        ::testing::ExitedWithCode(1),
        literally("Unable to locate errorlevel address\n[515 commands, the last: "
                  "C:\\ERRSTASH.COM \"/<>qnx257\" |C:\\ERRSTASH.COM \"/<>qnt257\" "
                  "\\@A0.$$$ \\@B0.$$$]"));
    EXPECT_FALSE(candidate_files_left());
    EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
}

TEST_F(Learning, NoTemporaryNameAborts) {
    sim_set_root((drive + "/missing").c_str());
    EXPECT_EXIT(learn_address(PROGRAM, shell, 0), ::testing::ExitedWithCode(1),
                literally("(abort)"));
}

}  // namespace
