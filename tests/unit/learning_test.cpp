// The learning driver in-process. The secondary interpreters are stood in
// for by this file's run_command: it plays both copies of each command line,
// and the lines of the batch check, on a segment of its own, so the driver's
// command lines, its loop and its exits are seen directly, the proof of a
// hint (an offset the table holds without a fingerprint) among them. Whole
// runs through the simulated interpreter are the scenario tests' business.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "identity/shell_identity.h"
#include "learn/learning.h"
#include "learn/learning_protocol.h"
#include "machine_fixture.h"
#include "services/dos_services.h"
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
    int stub_offset = -1;         // a byte that holds the level in pipes only, else 161
    size_t refuse_from = 100000;  // commands from this index on cannot be run
    bool does_nothing = false;    // it runs, but never starts the program
    // Another interpreter than the owning shell: each copy that would scan
    // or filter writes the lone record 0000h instead, as the copies do under
    // an interpreter whose fingerprint is not the learning mark's.
    bool other_interpreter = false;
    // The first scan leaves a file A made by hand instead of what it finds:
    // this lone record (-1: none).
    int hand_made_record = -1;
    // It skips the batch file's line that filters for 85 (and runs the rest).
    bool skips_85_filter = false;
    std::vector<std::string> commands;
    std::vector<std::string> marks;        // the learning mark during each
    std::vector<std::string> outputs;      // what handle 1 named during each
    std::vector<std::string> batch_lines;  // of the last batch file run
    uint8_t last_code = 0;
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

// What the host descriptor 1, the program's standard output, names.
std::string standard_output() {
    char target[4096];
    ssize_t n = readlink("/proc/self/fd/1", target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, (size_t)n);
}

void store(int offset, uint8_t level) {
    if (offset >= 0) *sim_address(interpreter.segment, (uint16_t)offset) = level;
}

// "P /<>qnxN" ends with N, which the interpreter stores; "P /<>qntN OUT [IN]"
// scans or filters for N. `in_pipe`: the copy is a pipe's second stage.
void play(const std::string &line, bool in_pipe) {
    std::vector<std::string> copy = words(line);
    const std::string option = copy.at(1);
    uint8_t value = (uint8_t)atoi(option.c_str() + strlen("/<>qnx"));
    if (option.compare(0, 6, "/<>qnx") == 0) {
        store(interpreter.errorlevel_offset, value);
        if (interpreter.commands.size() <= interpreter.decoy_commands)
            store(interpreter.decoy_offset, value);
        interpreter.last_code = value;
        return;
    }
    store(interpreter.stub_offset, in_pipe ? interpreter.last_code : 161);
    if (interpreter.other_interpreter) {
        write_lone_record(copy[2].c_str(), OTHER_INTERPRETER_RECORD);
        return;
    }
    if (interpreter.hand_made_record >= 0 && interpreter.commands.size() == 1) {
        write_lone_record(copy[2].c_str(), (uint16_t)interpreter.hand_made_record);
        return;
    }
    ShellImage image;
    conventional_image(interpreter.segment, &image);
    if (copy.size() == 3)
        scan_candidates(&image, value, copy[2].c_str());
    else
        filter_candidates(&image, value, copy[3].c_str(), copy[2].c_str());
}

}  // namespace

// A pipe of two copies, or a batch file's name: then its lines one by one.
int run_command(const char *text) {
    interpreter.commands.push_back(text);
    interpreter.outputs.push_back(standard_output());
    interpreter.marks.push_back(learning_mark);
    if (interpreter.commands.size() > interpreter.refuse_from) return -1;
    if (interpreter.does_nothing) return 0;
    std::string line = text;
    size_t bar = line.find('|');
    if (bar != std::string::npos) {
        play(line.substr(0, bar), false);
        play(line.substr(bar + 1), true);
        return 0;
    }
    char host[4096];
    EXPECT_TRUE(sim_host_path(text, host, sizeof host)) << text;
    std::ifstream batch(host, std::ios::binary);
    interpreter.batch_lines.clear();
    for (std::string batch_line; std::getline(batch, batch_line);) {
        EXPECT_EQ('\r', batch_line.back()) << "lines end in CR LF";
        batch_line.pop_back();
        interpreter.batch_lines.push_back(batch_line);
        bool skipped = interpreter.skips_85_filter && batch_line.find("qnt85") != std::string::npos;
        if (batch_line != "ECHO OFF" && !skipped) play(batch_line, false);
    }
    return 0;
}

namespace {

const char PROGRAM[] = "C:\\ERRSTASH.COM";

const char UNABLE_TO_LOCATE[] = "Unable to locate errorlevel address\n";
const char SHELL_FAILURE[] = "Recursive shell failure (path of C:\\ERRSTASH.COM too long?)\n";
const char ABORT[] = "(abort)";
const char NO_COMSPEC[] = "Unable to learn: COMSPEC not set\n";
const char LINE_NOT_RUN[] = "Unable to learn: COMSPEC's interpreter cannot run its command line\n";
const char OTHER_INTERPRETER[] = "Unable to learn: COMSPEC names another interpreter\n";
// The program and every file named by their drive alone: the program's own
// folder, here the root, is the current directory of C:, which serves as
// the work folder too.
const char FIRST_COMMAND[] = "C:ERRSTASH.COM \"/<>qnx145\" |C:ERRSTASH.COM \"/<>qnt145\" C:@A0.$$$";
const char BATCH_FILE[] = "C:$C0.BAT";
// The program's environment: learning needs COMSPEC set, though this file's
// run_command never reads it.
const char COMSPEC[] = "COMSPEC=C:\\COMMAND.COM";

// Gives the program the environment `strings` (without the closing zero).
void set_program_environment(const std::string &strings) {
    const std::string env = strings + std::string(2, '\0');
    Segment block = sim_make_environment(8, (const uint8_t *)env.data(), (uint16_t)env.size(), own_psp());
    sim_put_word(own_psp(), 0x2C, block);
}

// The text as a POSIX extended regular expression that matches it alone.
std::string escaped(const std::string &text) {
    std::string pattern;
    for (char c : text) {
        if (strchr(".[]{}()\\*+?^$|", c)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

void print_commands_run() {
    fprintf(stderr, "[%zu commands, the last: %s]", interpreter.commands.size(),
            interpreter.commands.back().c_str());
}

// DOS 7.10; a drive holding a copy of the program with five entries, none
// for 7.10; the owning shell holds 3 at 02A3h.
class Learning : public ::testing::Test {
protected:
    void SetUp() override {
        drive = folder.dir() + "/C";
        std::filesystem::create_directory(drive);
        sim_set_root(drive.c_str());
        shell = make_shell(0x0A07, std::string(2, '\0'), 1).shell;
        *sim_address(shell, 0x02A3) = 3;
        read_owning_shell(&image);
        set_program_environment(COMSPEC);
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
    void expect_learns_02A3(uint16_t hint = 0) { expect_learns(0x02A3, hint); }
    void expect_learns(uint16_t offset, uint16_t hint) {
        char message[64];
        snprintf(message, sizeof message, "Self upgrade with offset 0x%04X for DOS 7.10\n", offset);
        testing::internal::CaptureStderr();
        EXPECT_EQ(3, learn_errorlevel(PROGRAM, &image, hint));
        EXPECT_EQ(message, testing::internal::GetCapturedStderr());
    }
    // The executable with `offset` learnt for 7.10 under the owning shell:
    // the count, slot 5 and the shell's fingerprint in slot 6 changed.
    std::string upgraded_to(uint16_t offset) const {
        std::string upgraded = executable;
        size_t count = upgraded.find("PsWd") + 4;
        upgraded[count] = 7;
        uint16_t fingerprint = owning_shell_fingerprint();
        const char slots[] = {7, 10, (char)offset, (char)(offset >> 8), (char)0xFF, (char)0xFE,
                              (char)fingerprint, (char)(fingerprint >> 8)};
        upgraded.replace(count + 2 + 5 * 4, 8, slots, 8);
        return upgraded;
    }
    // Learning ends the run with exit code 1 and `messages` on standard
    // error; with a `last` command line, then what print_commands_run tells:
    // `count` command lines run (0: any number), the last of them `last`.
    void expect_learning_fails(const std::string &messages, const std::string &last = "", int count = 0,
                               uint16_t hint = 0) {
        std::string pattern = "^" + escaped(messages);
        if (!last.empty())
            pattern += "\\[" + (count ? std::to_string(count) : std::string("[0-9]+")) +
                       " commands, the last: " + escaped(last) + "\\]";
        EXPECT_EXIT(
            {
                if (!last.empty()) atexit(print_commands_run);
                learn_errorlevel(PROGRAM, &image, hint);
            },
            ::testing::ExitedWithCode(1), pattern + "$");
    }
    bool candidate_files_left() {
        for (const char *name : {"@A0.$$$", "@B0.$$$", "@C0.$$$", "$C0.BAT"})
            if (std::filesystem::exists(drive + "/" + name)) return true;
        return false;
    }

    SimMachineFolder folder;
    std::string drive;
    std::string executable;
    Segment shell = 0;
    ShellImage image;
};

const std::vector<std::string> BATCH_CHECK = {
    "ECHO OFF",
    "C:ERRSTASH.COM \"/<>qnx85\"",
    "C:ERRSTASH.COM \"/<>qnt85\" C:@B0.$$$ C:@A0.$$$",
    "C:ERRSTASH.COM \"/<>qnx170\"",
    "C:ERRSTASH.COM \"/<>qnt170\" C:@C0.$$$ C:@B0.$$$",
};

TEST_F(Learning, ResolvesAtTheFirstCountProvesItInABatchFileAndUpgrades) {
    interpreter.errorlevel_offset = 0x02A3;
    const std::string output = standard_output();
    expect_learns_02A3();
    // Both command lines ran with standard output on NUL, and it is back.
    EXPECT_EQ(std::vector<std::string>(2, "/dev/null"), interpreter.outputs);
    EXPECT_EQ(output, standard_output());
    ASSERT_EQ(2u, interpreter.commands.size());
    EXPECT_EQ(FIRST_COMMAND, interpreter.commands[0]);
    EXPECT_EQ(BATCH_FILE, interpreter.commands[1]);
    EXPECT_EQ(BATCH_CHECK, interpreter.batch_lines);
    EXPECT_FALSE(candidate_files_left());
    // The count, slot 5 and the owning shell's fingerprint in slot 6 change,
    // nothing else.
    EXPECT_EQ(upgraded_to(0x02A3), read_host_file(drive + "/ERRSTASH.COM"));
    // Every interpreter got the mark that names the owning shell.
    char mark[32];
    snprintf(mark, sizeof mark, "ERRSTASH=LEARNING %04X", owning_shell_fingerprint());
    EXPECT_EQ(std::vector<std::string>(2, mark), interpreter.marks);
}

// A hint that holds: the batch check alone proves it, one command line, and
// it is filed under the owning shell's fingerprint as a learnt offset is.
TEST_F(Learning, AHintThatHoldsIsProvenByTheBatchCheckAlone) {
    interpreter.errorlevel_offset = 0x02A3;
    expect_learns_02A3(0x02A3);
    EXPECT_EQ(std::vector<std::string>{BATCH_FILE}, interpreter.commands);
    EXPECT_EQ(std::vector<std::string>{"/dev/null"}, interpreter.outputs);
    EXPECT_EQ(BATCH_CHECK, interpreter.batch_lines);
    EXPECT_FALSE(candidate_files_left());
    EXPECT_EQ(upgraded_to(0x02A3), read_host_file(drive + "/ERRSTASH.COM"));
}

// A hint that does not hold for this interpreter, whose byte lies elsewhere
// (the hint's byte holds something else): never read, the proof fails and
// learning finds the interpreter's own offset, which it proves in turn.
TEST_F(Learning, AHintThatFailsIsNotReadAndTheOffsetIsLearnt) {
    *sim_address(shell, 0x02A3) = 0x99;
    *sim_address(shell, 0x0500) = 3;
    interpreter.errorlevel_offset = 0x0500;
    expect_learns(0x0500, 0x02A3);
    ASSERT_EQ(3u, interpreter.commands.size());
    EXPECT_EQ(BATCH_FILE, interpreter.commands[0]);
    EXPECT_EQ(FIRST_COMMAND, interpreter.commands[1]);
    EXPECT_EQ(BATCH_FILE, interpreter.commands[2]);
    EXPECT_EQ(BATCH_CHECK, interpreter.batch_lines);
    EXPECT_FALSE(candidate_files_left());
    EXPECT_EQ(upgraded_to(0x0500), read_host_file(drive + "/ERRSTASH.COM"));
}

// Copies under another interpreter than the owning shell (COMSPEC naming
// another shell) say so, in the first command's file or in the proof's:
// the run ends there with one line, no file left, nothing written.
TEST_F(Learning, CopiesUnderAnotherInterpreterEndTheRunAtOnce) {
    const struct {
        const char *what;
        uint16_t hint;
        const char *last;
    } cases[] = {
        {"learning's first command", 0, FIRST_COMMAND},
        {"the proof of a hint", 0x02A3, BATCH_FILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        interpreter = StandInInterpreter();
        interpreter.segment = sim_make_psp(0x1000, 0, 0);
        interpreter.errorlevel_offset = 0x02A3;
        interpreter.other_interpreter = true;
        expect_learning_fails(OTHER_INTERPRETER, c.last, 1, c.hint);
        EXPECT_FALSE(candidate_files_left());
        EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
    }
}

// The scan writes no offset of the PSP, so a file A holding one lone record
// below 100h was made by no scan: the candidates stay unresolved and the
// passes go on, though the interpreter keeps its byte right there (all 257
// passes keep it; then nothing is located, nothing written). A lone 0100h,
// the first offset a scan writes, is taken at once and proven.
TEST_F(Learning, ALoneRecordInsideThePspLeavesTheCandidatesUnresolved) {
    for (uint16_t record : {0x00F8, 0x00FF}) {
        SCOPED_TRACE(record);
        interpreter = StandInInterpreter();
        interpreter.segment = sim_make_psp(0x1000, 0, 0);
        interpreter.errorlevel_offset = record;
        interpreter.hand_made_record = record;
        *sim_address(shell, record) = 3;
        expect_learning_fails(UNABLE_TO_LOCATE,
                              "C:ERRSTASH.COM \"/<>qnx257\" |C:ERRSTASH.COM \"/<>qnt257\" C:@A0.$$$ C:@B0.$$$",
                              515);
        EXPECT_FALSE(candidate_files_left());
        EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
    }
    interpreter = StandInInterpreter();
    interpreter.segment = sim_make_psp(0x1000, 0, 0);
    interpreter.errorlevel_offset = 0x0100;
    interpreter.hand_made_record = 0x0100;
    *sim_address(shell, 0x0100) = 3;
    expect_learns(0x0100, 0);
    EXPECT_EQ((std::vector<std::string>{FIRST_COMMAND, BATCH_FILE}), interpreter.commands);
    EXPECT_EQ(upgraded_to(0x0100), read_host_file(drive + "/ERRSTASH.COM"));
}

// An interpreter that skips the batch check's line that filters for 85: the
// check fails though the offset holds, and nothing is written, whether it
// proves a hint or what the passes found. File B is made afresh by that
// line: a B a pass left (here pass 0's, a decoy following 145 and 0) must
// not stand in for it, or 170 alone would prove the offset. The copy that
// filters for 170 says it found no B, each time.
TEST_F(Learning, AProofWhoseFilterLineDidNotRunFails) {
    const std::string NO_B = "Fail to read file C:@B0.$$$\n";
    const struct {
        const char *what;
        uint16_t hint;
        size_t decoy_commands;
        std::string messages;
    } cases[] = {
        {"the proof of a hint, then of the first count's", 0x02A3, 0, NO_B + NO_B + UNABLE_TO_LOCATE},
        {"after a pass, its file B left", 0, 2, NO_B + UNABLE_TO_LOCATE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        interpreter = StandInInterpreter();
        interpreter.segment = sim_make_psp(0x1000, 0, 0);
        interpreter.errorlevel_offset = 0x02A3;
        interpreter.decoy_offset = 0x0500;
        interpreter.decoy_commands = c.decoy_commands;
        interpreter.skips_85_filter = true;
        expect_learning_fails(c.messages, BATCH_FILE, 0, c.hint);
        EXPECT_FALSE(candidate_files_left());
        EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
    }
}

// Text the program printed before a command line, still in the stream's
// buffer, comes out where standard output went then, never onto NUL.
TEST_F(Learning, TextPrintedBeforeASilentCommandLineStillComesOut) {
    interpreter.does_nothing = true;
    testing::internal::CaptureStdout();
    printf("printed before");
    EXPECT_EQ(0, run_silently(BATCH_FILE));
    printf(", and after");
    fflush(stdout);
    EXPECT_EQ("printed before, and after", testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::vector<std::string>{"/dev/null"}, interpreter.outputs);
}

TEST_F(Learning, PassesNarrowTheCandidatesWithTwoValuesEach) {
    interpreter.errorlevel_offset = 0x02A3;
    interpreter.decoy_offset = 0x0500;
    interpreter.decoy_commands = 2;  // it follows 145 and 0, then stays at 0
    expect_learns_02A3();
    ASSERT_EQ(4u, interpreter.commands.size());
    EXPECT_EQ("C:ERRSTASH.COM \"/<>qnx0\" |C:ERRSTASH.COM \"/<>qnt0\" C:@B0.$$$ C:@A0.$$$",
              interpreter.commands[1]);
    EXPECT_EQ("C:ERRSTASH.COM \"/<>qnx1\" |C:ERRSTASH.COM \"/<>qnt1\" C:@A0.$$$ C:@B0.$$$",
              interpreter.commands[2]);
    EXPECT_EQ(BATCH_FILE, interpreter.commands[3]);
    EXPECT_FALSE(candidate_files_left());
}

// A byte that follows the values in pipes only: the passes converge on it,
// the batch check refuses it, and nothing is written.
TEST_F(Learning, AnOffsetThatFailsTheBatchCheckIsNotWritten) {
    struct Case {
        const char *what;
        int errorlevel_offset, decoy_offset;
        size_t decoy_commands;
    } cases[] = {
        {"no errorlevel byte, a stub", -1, -1, 0},
        // The decoy outlives passes 0 and 1 beside the stub, then drops out.
        {"a stub and a decoy", -1, 0x0600, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        interpreter = StandInInterpreter();
        interpreter.segment = sim_make_psp(0x1000, 0, 0);
        interpreter.errorlevel_offset = c.errorlevel_offset;
        interpreter.decoy_offset = c.decoy_offset;
        interpreter.decoy_commands = c.decoy_commands;
        interpreter.stub_offset = 0x0500;
        // The batch check is what refuses it: the last command line is its.
        expect_learning_fails(UNABLE_TO_LOCATE, BATCH_FILE);
        EXPECT_FALSE(candidate_files_left());
        EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
    }
}

TEST_F(Learning, ACommandThatCannotRunEndsTheRunAndRemovesTheFiles) {
    interpreter.errorlevel_offset = 0x02A3;
    interpreter.decoy_offset = 0x0500;
    interpreter.decoy_commands = 1000;
    interpreter.refuse_from = 1;  // the scan runs, pass 0 cannot
    expect_learning_fails(SHELL_FAILURE);
    EXPECT_FALSE(candidate_files_left());
}

TEST_F(Learning, ABatchCheckThatCannotRunEndsTheRunAsAShellFailure) {
    interpreter.errorlevel_offset = 0x02A3;
    interpreter.refuse_from = 1;  // the scan runs, the batch file cannot
    expect_learning_fails(SHELL_FAILURE);
    EXPECT_FALSE(candidate_files_left());
    EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
}

// However deep the folders, every command line names the program and the
// files by their drive alone: the program in the deepest folder a current
// directory can be (63 characters), TMP one as deep on D:. Learning runs as
// from the root, the lines as short, each drive's directory put back, no
// file left; the upgrade goes to the program's full path. Before, the lines
// held both folders and learning could not start.
TEST_F(Learning, DeepFoldersLeaveEveryLineShort) {
    const std::string deep = "AAAAAAAA.AAA\\BBBBBBBB.BBB\\CCCCCCCC.CCC\\DDDDDDDD.DDD\\EEEEEEEE.EE";
    const std::string program = "C:\\" + deep + "\\ERRSTASH.COM";
    std::string host_deep = deep;
    std::replace(host_deep.begin(), host_deep.end(), '\\', '/');
    std::filesystem::create_directories(drive + "/" + host_deep);
    std::filesystem::create_directories(folder.dir() + "/D/" + host_deep);
    write_host_file(drive + "/" + host_deep + "/ERRSTASH.COM", executable);
    set_program_environment(std::string(COMSPEC) + '\0' + "TMP=D:\\" + deep);
    interpreter.errorlevel_offset = 0x02A3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(3, learn_errorlevel(program.c_str(), &image, 0));
    EXPECT_EQ("Self upgrade with offset 0x02A3 for DOS 7.10\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ((std::vector<std::string>{
                  "C:ERRSTASH.COM \"/<>qnx145\" |C:ERRSTASH.COM \"/<>qnt145\" D:@A0.$$$", "D:$C0.BAT"}),
              interpreter.commands);
    EXPECT_EQ((std::vector<std::string>{"ECHO OFF", "C:ERRSTASH.COM \"/<>qnx85\"",
                                        "C:ERRSTASH.COM \"/<>qnt85\" D:@B0.$$$ D:@A0.$$$",
                                        "C:ERRSTASH.COM \"/<>qnx170\"",
                                        "C:ERRSTASH.COM \"/<>qnt170\" D:@C0.$$$ D:@B0.$$$"}),
              interpreter.batch_lines);
    char c[SIM_FOLDER_BYTES], d[SIM_FOLDER_BYTES];
    drive_directory(3, c);
    drive_directory(4, d);
    EXPECT_EQ("", std::string(c) + d);
    EXPECT_TRUE(std::filesystem::is_empty(folder.dir() + "/D/" + host_deep));
    EXPECT_EQ(upgraded_to(0x02A3), read_host_file(drive + "/" + host_deep + "/ERRSTASH.COM"));
    EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
}

// No interpreter could be started for the first command: that alone is
// said, no file is looked for.
TEST_F(Learning, NoInterpreterAtAllFailsAtTheFirstCommand) {
    interpreter.refuse_from = 0;
    expect_learning_fails(SHELL_FAILURE, FIRST_COMMAND, 1);
    EXPECT_FALSE(candidate_files_left());
}

// Without COMSPEC no learning starts: one line, no command line, no file.
TEST_F(Learning, WithoutComspecNothingStarts) {
    for (uint16_t hint : {0, 0x02A3}) {
        set_program_environment("PATH=C:\\");
        interpreter.refuse_from = 0;  // a command line would end in another message
        expect_learning_fails(NO_COMSPEC, "", 0, hint);
        EXPECT_FALSE(candidate_files_left());
        EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
    }
}

// The interpreter runs the first command but the copies never arrive as it
// has them (it starts no program, or an interpreter mangled their quoted
// argument): file A missing then ends the run at once, since no later line
// would fare better, and that is the one thing said.
TEST_F(Learning, CopiesThatNeverArriveEndTheRunAfterTheFirstCommand) {
    interpreter.does_nothing = true;
    expect_learning_fails(LINE_NOT_RUN, FIRST_COMMAND, 1);
    EXPECT_FALSE(candidate_files_left());
    // With a hint, its proof runs first and fails as quietly.
    interpreter = StandInInterpreter();
    interpreter.segment = sim_make_psp(0x1000, 0, 0);
    interpreter.does_nothing = true;
    expect_learning_fails(LINE_NOT_RUN, FIRST_COMMAND, 2, 0x02A3);
    EXPECT_FALSE(candidate_files_left());
}

// A copy that arrives as an ordinary run under an interpreter a learning run
// started finds the mark in its environment and never learns in turn,
// silently (the learning run above says what went wrong): no command line
// (any would be refused, and show), no file, nothing written; nor does it
// prove a hint.
TEST_F(Learning, ARunUnderALearningRunNeverLearns) {
    for (const char *value : {LEARNING_MARK_VALUE, LEARNING_MARK_VALUE " 1F2E"}) {
        for (uint16_t hint : {0, 0x02A3}) {
            SCOPED_TRACE(value);
            set_program_environment(std::string(COMSPEC) + '\0' + LEARNING_MARK_NAME "=" + value);
            interpreter.refuse_from = 0;
            expect_learning_fails("", "", 0, hint);
            EXPECT_FALSE(candidate_files_left());
            EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
        }
    }

    // Another value of that name is no mark.
    set_program_environment(std::string(COMSPEC) + '\0' + LEARNING_MARK_NAME "=OTHER");
    interpreter.refuse_from = 100000;
    interpreter.errorlevel_offset = 0x02A3;
    expect_learns_02A3();
}

// Filters only remove candidates: an empty first scan decides the outcome.
TEST_F(Learning, AnEmptyFirstScanEndsTheRunAtOnce) {
    expect_learning_fails(UNABLE_TO_LOCATE, FIRST_COMMAND, 1);
    EXPECT_FALSE(candidate_files_left());
    EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
}

// Two bytes that follow the errorlevel through every pass stay unresolved.
TEST_F(Learning, CandidatesThatNeverNarrowRunAll257Passes) {
    interpreter.errorlevel_offset = 0x02A3;
    interpreter.decoy_offset = 0x0500;
    interpreter.decoy_commands = 1000;
    expect_learning_fails(
        UNABLE_TO_LOCATE,
        "C:ERRSTASH.COM \"/<>qnx257\" |C:ERRSTASH.COM \"/<>qnt257\" C:@A0.$$$ C:@B0.$$$", 515);
    EXPECT_FALSE(candidate_files_left());
    EXPECT_EQ(executable, read_host_file(drive + "/ERRSTASH.COM"));
}

TEST_F(Learning, NoTemporaryNameAborts) {
    sim_set_root((drive + "/missing").c_str());
    expect_learning_fails(ABORT);
}

}  // namespace
