// Learning, whole: on a DOS version the table lacks, ERRSTASH.COM runs copies
// of itself through secondary interpreters, finds the errorlevel's offset and
// upgrades its own executable file; on a version the table holds an entry
// for without a fingerprint (a shipped one), that offset is only a hint, which
// the batch check proves under the interpreter first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"
#include "sim_run.h"
#include "table/address_table.h"

static const std::map<std::string, long> only_the_programs(const SimMachineFolder &machine,
                                                           const std::string &program) {
    std::map<std::string, long> files;
    files["COMMAND.COM"] = (long)read_host_file(machine.host_path("C:\\COMMAND.COM")).size();
    files[program.substr(3)] = (long)read_host_file(machine.host_path(program)).size();
    return files;
}

// The table's line for the fingerprint of a simulated interpreter whose
// errorlevel lies at `offset`, as ERRSTASH.COM started by it computes it.
static std::string fingerprint_line(int32_t offset) {
    sim_attach_private();
    sim_machine()->settings.errorlevel_offset = offset;
    static const uint8_t env[] = "A=1\0";
    Segment shell = sim_make_interpreter(env, sizeof env, 1);
    Segment program = sim_make_psp(0x10, shell, 0);
    sim_lay_exec_return(shell, program);
    sim_set_own_psp(program);
    char line[32];
    snprintf(line, sizeof line, "fingerprint %04Xh", owning_shell_fingerprint());
    return line;
}

static const std::string ENV_ONLY_COMSPEC = "COMSPEC=C:\\COMMAND.COM";
// The shipped slots: five entries (4.0's with MS-DOS 4.00's fingerprint),
// then FreeCOM 0.86's, 0.85a's and 0.84-pre2's on 7.10, each with its
// fingerprint. Learning appends after them.
static const int SHIPPED = 12;

// Where the standard output of each program went (SimRun::outputs): the
// program itself on the console; while it learns, the first copy of each
// pipe into the pipe, the second and the batch check's four copies into NUL,
// so that nothing the interpreters echo or the copies print reaches the
// console.
static std::string learning_outputs(unsigned pipes, bool batch_check) {
    std::string outputs = "C";
    for (unsigned i = 0; i < pipes; ++i) outputs += "FN";
    return outputs + (batch_check ? "NNNN" : "");
}
static const std::string NOT_LOCATED = "Unable to locate errorlevel address\r\n";
static const std::string OTHER_INTERPRETER = "Unable to learn: COMSPEC names another interpreter\r\n";

static std::string upgrade_message(unsigned offset, const std::string &version) {
    char text[64];
    snprintf(text, sizeof text, "Self upgrade with offset 0x%04X for DOS %s\r\n", offset, version.c_str());
    return text;
}

static std::string table_line(const std::string &version, unsigned offset) {
    char text[32];
    snprintf(text, sizeof text, "%s %04Xh", version.c_str(), offset);
    return text;
}

// 2001-02-03 04:05:06 UTC: an even second, which a DOS time word can hold.
static const time_t OLD_STAMP = 981173106;

static void set_mtime(const std::string &path, time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

static time_t mtime(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

TEST(LearningScenario, LearnsAMissingVersionAtTheFirstCountAndReadsItNextTime) {
    SimMachineFolder machine;
    machine.install_program();
    const std::string exe = machine.host_path("C:\\ERRSTASH.COM");
    set_mtime(exe, OLD_STAMP);
    const std::string before = read_host_file(exe);

    SimRun run = machine.run({"--version", "7.10", "--errorlevel", "3"}, {"/,RESULT"});
    EXPECT_EQ(run.err, "Self upgrade with offset 0x02A3 for DOS 7.10\r\n");
    // The interpreter echoes the batch check's first line, as COMMAND.COM
    // does, into NUL: the report alone.
    EXPECT_EQ(run.out, "errorlevel=(3->3)");
    EXPECT_EQ(run.outputs, learning_outputs(1, true));
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC, "RESULT=3"}));
    EXPECT_EQ(run.commands_run, 2u);  // the scan, then the batch check
    // No @A0.$$$, @B0.$$$, @C0.$$$, $C0.BAT, no pipe file.
    EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
    EXPECT_TRUE(run.memory_freed);
    ASSERT_EQ(run.table_count, SHIPPED + 2);
    EXPECT_EQ(run.table[SHIPPED], "7.10 02A3h");
    const std::string fingerprint = fingerprint_line(0x02A3);
    EXPECT_EQ(run.table[SHIPPED + 1], fingerprint);

    // Only the count and the two slots after the shipped ones changed; the
    // date and time stayed.
    std::string expected = before;
    size_t marker = before.find("PsWd");
    ASSERT_NE(marker, std::string::npos);
    expected[marker + 4] = SHIPPED + 2;
    const char entry[] = {7, 10, (char)0xA3, 0x02, (char)(FINGERPRINT_VERSION & 0xFF),
                          (char)(FINGERPRINT_VERSION >> 8)};
    expected.replace(marker + 6 + SHIPPED * 4, 6, entry, 6);
    uint16_t word = (uint16_t)strtoul(fingerprint.c_str() + strlen("fingerprint "), nullptr, 16);
    expected[marker + 6 + (SHIPPED + 1) * 4 + 2] = (char)word;
    expected[marker + 6 + (SHIPPED + 1) * 4 + 3] = (char)(word >> 8);
    const std::string after = read_host_file(exe);
    ASSERT_EQ(after.size(), expected.size());
    EXPECT_TRUE(after == expected) << "bytes beyond the count and the two new slots changed";
    EXPECT_EQ(mtime(exe), OLD_STAMP);

    SimRun next = machine.run({"--version", "7.10", "--errorlevel", "5"}, {"/,RESULT"});
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(next.out, "errorlevel=(5->5)");
    EXPECT_EQ(next.commands_run, 0u);
    EXPECT_EQ(next.outputs, "C");
    EXPECT_EQ(next.table_count, SHIPPED + 2);

    // 7.10 ships for FreeDOS's shells: the learnt entry adds no second one.
    SimRun usage = machine.run({"--version", "7.10"}, {"/?"});
    const std::string listed = "learnt:  3.30 4.0 5.0 6.0 6.20 7.10";
    ASSERT_GE(usage.out.size(), listed.size());
    EXPECT_EQ(usage.out.substr(usage.out.size() - listed.size()), listed) << usage.out;
}

// Each shipped entry without a fingerprint, under an interpreter that keeps
// its byte there: the first start proves it with one command line, the
// batch check (its four copies' output into NUL), files it under the
// interpreter's fingerprint and reads it; the next start reads it at once.
TEST(LearningScenario, AShippedEntryIsProvenAtTheFirstStartThenReadAtOnce) {
    const struct {
        const char *version;
        unsigned offset;
    } entries[] = {{"3.30", 0x0BEA}, {"5.0", 0x02A3}, {"6.0", 0x0366}, {"6.20", 0x036B}};
    for (const auto &e : entries) {
        SCOPED_TRACE(e.version);
        SimMachineFolder machine;
        const std::string offset = std::to_string(e.offset);
        SimRun run = machine.run({"--version", e.version, "--offset", offset, "--errorlevel", "3"}, {"/,RESULT"});
        EXPECT_EQ(run.err, upgrade_message(e.offset, e.version));
        EXPECT_EQ(run.out, "errorlevel=(3->3)");
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC, "RESULT=3"}));
        EXPECT_EQ(run.commands_run, 1u);
        EXPECT_EQ(run.outputs, learning_outputs(0, true));
        EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
        EXPECT_TRUE(run.memory_freed);
        ASSERT_EQ(run.table_count, SHIPPED + 2);
        EXPECT_EQ(run.table[SHIPPED], table_line(e.version, e.offset));
        EXPECT_EQ(run.table[SHIPPED + 1], fingerprint_line((int32_t)e.offset));

        SimRun next = machine.run({"--version", e.version, "--offset", offset, "--errorlevel", "5"}, {"/,RESULT"});
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(next.out, "errorlevel=(5->5)");
        EXPECT_EQ(next.commands_run, 0u);
        EXPECT_EQ(next.outputs, "C");
        EXPECT_EQ(next.table_count, SHIPPED + 2);
    }
}

// An interpreter that keeps its byte elsewhere than the shipped entry of
// its DOS version (0ABCh on 5.0, whose 02A3h holds 0 here): never read at
// the hint, which would give that 0; the proof fails (no message), and its
// own offset is learnt and proven: the failed proof, the first command, the
// proof of 0ABCh. The next start reads that at once.
TEST(LearningScenario, AShellWhoseByteLiesElsewhereIsNotReadAtTheHint) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--offset", "0x0ABC", "--errorlevel", "3"}, {"/,RESULT"});
    EXPECT_EQ(run.err, upgrade_message(0x0ABC, "5.0"));
    EXPECT_EQ(run.out, "errorlevel=(3->3)");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC, "RESULT=3"}));
    EXPECT_EQ(run.commands_run, 3u);
    EXPECT_EQ(run.outputs, "CNNNNFNNNNN");
    EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
    ASSERT_EQ(run.table_count, SHIPPED + 2);
    EXPECT_EQ(run.table[SHIPPED], "5.0 0ABCh");
    EXPECT_EQ(run.table[SHIPPED + 1], fingerprint_line(0x0ABC));

    SimRun next = machine.run({"--offset", "0x0ABC", "--errorlevel", "4"}, {"/,RESULT"});
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(next.out, "errorlevel=(4->4)");
    EXPECT_EQ(next.commands_run, 0u);
}

// An interpreter whose exec code jumps far into its own segment, as OpenDOS
// 7.01's does: the copies learning starts run under secondaries loaded
// elsewhere, whose jumps hold other segments, and still find the primary's
// fingerprint their own. It learns once (the scan, the batch check) on
// 7.10 and proves 5.0's hint with one command line; the next start reads
// at once. Before, every instance had a fingerprint of its own, and
// learning ended at once with "COMSPEC names another interpreter".
TEST(LearningScenario, AShellWhoseExecJumpsFarIntoItselfLearnsOnce) {
    const struct {
        const char *version, *offset;
        unsigned commands;
        const char *message;
    } cases[] = {{"7.10", "0x0ABC", 2, "Self upgrade with offset 0x0ABC for DOS 7.10\r\n"},
                 {"5.0", "0x02A3", 1, "Self upgrade with offset 0x02A3 for DOS 5.0\r\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        SimMachineFolder machine;
        SimRun run = machine.run({"--far-jump", "--version", c.version, "--offset", c.offset, "--errorlevel", "3"},
                                 {"/,RESULT"});
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "errorlevel=(3->3)");
        EXPECT_EQ(run.commands_run, c.commands);
        EXPECT_EQ(run.table_count, SHIPPED + 2);
        SimRun next = machine.run({"--far-jump", "--version", c.version, "--offset", c.offset, "--errorlevel", "4"},
                                  {"/,RESULT"});
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(next.out, "errorlevel=(4->4)");
        EXPECT_EQ(next.commands_run, 0u);
        EXPECT_EQ(next.table_count, SHIPPED + 2);
    }
}

// A file whose table holds an entry as the previous release learnt it: the
// entry, then its interpreter's fingerprint tagged FFFFh, the earlier form,
// here the very number this build computes for that interpreter. On the
// first start with this build the entry is tied to nothing, a hint: it is
// proven with one command line (the batch check) and filed anew, tagged
// FEFFh, then read at once; an entry whose offset no longer holds the byte
// (1234h, where the shell keeps it at 0ABCh) is never read: its proof fails
// and the shell's own offset is learnt. The usage text lists 7.10 once.
TEST(LearningScenario, AnEntryTheEarlierReleaseLearntIsProvenBeforeItIsRead) {
    const struct {
        uint16_t stored;
        unsigned commands;  // the proof; when it fails, then the scan and the batch check
    } cases[] = {{0x0ABC, 1}, {0x1234, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(table_line("stored", c.stored));
        SimMachineFolder machine;
        machine.install_program();
        const std::string exe = machine.host_path("C:\\ERRSTASH.COM");
        std::string bytes = read_host_file(exe);
        const size_t marker = bytes.find("PsWd");
        ASSERT_NE(marker, std::string::npos);
        const std::string mine = fingerprint_line(0x0ABC);
        const uint16_t fingerprint = (uint16_t)strtoul(mine.c_str() + strlen("fingerprint "), nullptr, 16);
        const char earlier[] = {7, 10, (char)c.stored, (char)(c.stored >> 8), (char)0xFF, (char)0xFF,
                                (char)fingerprint, (char)(fingerprint >> 8)};
        bytes.replace(marker + 6 + SHIPPED * 4, sizeof earlier, earlier, sizeof earlier);
        bytes[marker + 4] = SHIPPED + 2;
        FILE *f = fopen(exe.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);

        const std::vector<std::string> shell = {"--version", "7.10", "--offset", "0x0ABC"};
        std::vector<std::string> options = shell;
        options.insert(options.end(), {"--errorlevel", "3"});
        SimRun run = machine.run(options, {"/,RESULT"});
        EXPECT_EQ(run.err, upgrade_message(0x0ABC, "7.10"));
        EXPECT_EQ(run.out, "errorlevel=(3->3)");
        EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC, "RESULT=3"}));
        EXPECT_EQ(run.commands_run, c.commands);
        ASSERT_EQ(run.table_count, SHIPPED + 4);
        EXPECT_EQ(run.table[SHIPPED], table_line("7.10", c.stored));
        EXPECT_EQ(run.table[SHIPPED + 1], table_line("tag FFFFh", fingerprint));
        EXPECT_EQ(run.table[SHIPPED + 2], "7.10 0ABCh");
        EXPECT_EQ(run.table[SHIPPED + 3], mine);

        options = shell;
        options.insert(options.end(), {"--errorlevel", "4"});
        SimRun next = machine.run(options, {"/,RESULT"});
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(next.out, "errorlevel=(4->4)");
        EXPECT_EQ(next.commands_run, 0u);
        EXPECT_EQ(next.table_count, SHIPPED + 4);

        SimRun usage = machine.run({"--version", "7.10"}, {"/?"});
        const std::string listed = "learnt:  3.30 4.0 5.0 6.0 6.20 7.10";
        ASSERT_GE(usage.out.size(), listed.size());
        EXPECT_EQ(usage.out.substr(usage.out.size() - listed.size()), listed) << usage.out;
    }
}

// Where ERRSTASH.COM cannot be written, the proof still decides that run's
// value, and every start proves again.
TEST(LearningScenario, AHintProvenForAFileThatCannotBeWrittenServesThatRun) {
    SimMachineFolder machine;
    machine.install_program();
    const std::string exe = machine.host_path("C:\\ERRSTASH.COM");
    chmod(exe.c_str(), 0444);
    const std::string before = read_host_file(exe);
    for (const char *level : {"3", "4"}) {
        SCOPED_TRACE(level);
        SimRun run = machine.run({"--errorlevel", level}, {"/,RESULT"});
        EXPECT_EQ(run.err, upgrade_message(0x02A3, "5.0") + "Fail to update file C:\\ERRSTASH.COM\r\n");
        EXPECT_EQ(run.out, std::string("errorlevel=(") + level + "->" + level + ")");
        EXPECT_EQ(run.exit_code, atoi(level));
        EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC, std::string("RESULT=") + level}));
        EXPECT_EQ(run.commands_run, 1u);
        EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
        EXPECT_TRUE(read_host_file(exe) == before);
    }
}

// COMSPEC names another interpreter than the owning shell: the primary keeps
// its byte at 02A3h, the interpreters COMSPEC starts theirs at 0500h (another
// build, another exec code and fingerprint). Their copies say so, after the
// first command where the version has no entry, in the proof of 5.0's
// hint; learning ends there with that one line, nothing written, no file
// left. Before copies checked their interpreter, 0500h was learnt and filed
// under the primary's fingerprint, and every later start read the
// primary's wrong byte.
TEST(LearningScenario, ComspecNamingAnotherInterpreterEndsLearningAtOnce) {
    for (const char *version : {"7.10", "5.0"}) {
        SCOPED_TRACE(version);
        SimMachineFolder machine;
        machine.install_program();
        const std::string before = read_host_file(machine.host_path("C:\\ERRSTASH.COM"));
        SimRun run = machine.run({"--version", version, "--comspec-offset", "0x0500", "--errorlevel", "3"},
                                 {"/,RESULT"});
        EXPECT_EQ(run.err, OTHER_INTERPRETER);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.commands_run, 1u);
        EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC}));
        EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
        EXPECT_EQ(run.table_count, SHIPPED);
        EXPECT_TRUE(read_host_file(machine.host_path("C:\\ERRSTASH.COM")) == before);
        EXPECT_TRUE(run.memory_freed);
    }
}

TEST(LearningScenario, RelearnsDos5AfterTheClear) {
    SimMachineFolder machine;
    SimRun clear = machine.run({}, {"/\xE0"}, "y");
    EXPECT_EQ(clear.err, "WARNING: delete errorlevel addresses from C:\\ERRSTASH.COM? \a(yes)\r\n");
    EXPECT_EQ(clear.table_count, 0);

    SimRun run = machine.run({"--errorlevel", "4"}, {});
    EXPECT_EQ(run.err, "Self upgrade with offset 0x02A3 for DOS 5.0\r\n");
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC, "ERR_LEVEL=4"}));
    EXPECT_EQ(run.commands_run, 2u);
    ASSERT_EQ(run.table_count, 2);
    EXPECT_EQ(run.table[0], "5.0 02A3h");
    EXPECT_EQ(run.table[1], fingerprint_line(0x02A3));
}

// One DOS version, two interpreters that keep the byte at different offsets:
// each learns its own entry, and each then reads its own, whichever learnt
// first.
TEST(LearningScenario, EachInterpreterLearnsAndReadsItsOwnEntry) {
    const struct {
        const char *first, *second;
    } orders[] = {{"0x1234", "0x0ABC"}, {"0x0ABC", "0x1234"}};
    for (const auto &order : orders) {
        SCOPED_TRACE(order.first);
        SimMachineFolder machine;
        auto run_under = [&](const char *offset, const char *level) {
            return machine.run({"--version", "7.10", "--offset", offset, "--errorlevel", level},
                               {"/,RESULT"});
        };
        auto upgrade = [](const char *offset) {
            return "Self upgrade with offset 0x" + std::string(offset + 2) + " for DOS 7.10\r\n";
        };
        SimRun first = run_under(order.first, "3");
        EXPECT_EQ(first.err, upgrade(order.first));
        SimRun second = run_under(order.second, "4");
        EXPECT_EQ(second.err, upgrade(order.second));
        EXPECT_EQ(second.out, "errorlevel=(4->4)");
        ASSERT_EQ(second.table_count, SHIPPED + 4);
        EXPECT_EQ(second.table[SHIPPED + 2], "7.10 " + std::string(order.second + 2) + "h");
        EXPECT_EQ(second.table[SHIPPED + 3], fingerprint_line(strtol(order.second, nullptr, 16)));

        for (const char *offset : {order.first, order.second}) {
            SimRun again = run_under(offset, "6");
            EXPECT_EQ(again.err, "") << offset;
            EXPECT_EQ(again.out, "errorlevel=(6->6)") << offset;
            EXPECT_EQ(again.commands_run, 0u) << offset;
            EXPECT_EQ(again.table_count, SHIPPED + 4) << offset;
        }
        // Three interpreters' entries on 7.10: the version once.
        SimRun usage = machine.run({"--version", "7.10"}, {"/?"});
        const std::string listing = "learnt:  3.30 4.0 5.0 6.0 6.20 7.10";
        EXPECT_EQ(usage.out.substr(usage.out.size() - listing.size()), listing) << usage.out;
    }
}

struct PassesCase {
    std::vector<std::string> machine;
    unsigned commands;  // the first command, two per pass, then the batch check
};

TEST(LearningScenario, NoiseAndADecoyTakeMorePasses) {
    const PassesCase cases[] = {
        // Some 250 noise bytes hold 145: pass 0 (values 0 and 1) clears them.
        {{"--noise", "7"}, 4},
        // A decoy that follows the errorlevel through commands 0 to 4 outlives
        // passes 0 and 1; pass 2 drops it.
        {{"--noise", "7", "--decoy", "0x4000,5"}, 8},
        {{"--decoy", "0x0100,3"}, 6},
    };
    for (const PassesCase &c : cases) {
        SimMachineFolder machine;
        std::vector<std::string> options = {"--version", "7.10", "--offset", "0x1234",
                                            "--errorlevel", "9"};
        options.insert(options.end(), c.machine.begin(), c.machine.end());
        SimRun run = machine.run(options, {"/q"});
        SCOPED_TRACE(run.report);
        EXPECT_EQ(run.err, "Self upgrade with offset 0x1234 for DOS 7.10\r\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.exit_code, 9);
        EXPECT_EQ(run.commands_run, c.commands);
        EXPECT_EQ(run.outputs, learning_outputs(c.commands - 1, true));
        EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
        ASSERT_EQ(run.table_count, SHIPPED + 2);
        EXPECT_EQ(run.table[SHIPPED], "7.10 1234h");
        EXPECT_EQ(run.table[SHIPPED + 1], fingerprint_line(0x1234));
    }
}

// Filters only remove candidates: a first scan that finds nothing (no byte
// anywhere, as under a shell swapped out of memory) ends the run at once.
TEST(LearningScenario, AFirstScanThatFindsNothingEndsTheRunAtOnce) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--version", "7.10", "--offset", "none"}, {"/,RESULT"});
    EXPECT_EQ(run.err, NOT_LOCATED);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.commands_run, 1u);
    EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
    EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC}));
    EXPECT_EQ(run.table_count, SHIPPED);
    EXPECT_TRUE(run.memory_freed);
}

// Two bytes that follow the errorlevel in every command: all 257 passes run.
static const std::vector<std::string> NEVER_RESOLVED = {"--offset", "0x1234", "--decoy",
                                                        "0x4000,65535"};

TEST(LearningScenario, CandidatesThatNeverNarrowRunEveryPass) {
    SimMachineFolder machine;
    std::vector<std::string> options = {"--version", "7.10"};
    options.insert(options.end(), NEVER_RESOLVED.begin(), NEVER_RESOLVED.end());
    SimRun run = machine.run(options, {"/,RESULT"});
    EXPECT_EQ(run.err, NOT_LOCATED);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.commands_run, 515u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.outputs, learning_outputs(515, false));
    EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
    EXPECT_EQ(run.table_count, SHIPPED);
}

// A shell swapped out of memory whose resident stub holds the exit code of a
// pipe's first stage while the second runs. In its PSP (FreeCOM's XMS-swap
// build keeps it at PSP+00F8h) the scan never sees it. Elsewhere the passes
// converge on it at the first count, and the batch check, whose lines are no
// pipe, refuses it; so it does when the stub's constant equals one of the
// check's two values.
TEST(LearningScenario, AStubThatFollowsPipesOnlyFailsTheBatchCheck) {
    struct Case {
        const char *stub;
        unsigned commands;  // 2: the scan and the batch check
    } cases[] = {
        {"0x00F8", 1},
        {"0x0200", 2},      // the constant 161
        {"0x0300,85", 2},   // passes the first value, fails the second
        {"0x0300,170", 2},  // fails the first value only
    };
    for (const Case &c : cases) {
        SimMachineFolder machine;
        machine.install_program();
        const std::string before = read_host_file(machine.host_path("C:\\ERRSTASH.COM"));
        SimRun run = machine.run({"--version", "7.10", "--offset", "none", "--stub", c.stub},
                                 {"/,RESULT"});
        SCOPED_TRACE(c.stub);
        EXPECT_EQ(run.err, NOT_LOCATED);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.outputs, learning_outputs(1, c.commands == 2));
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.commands_run, c.commands);
        EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
        EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC}));
        EXPECT_TRUE(read_host_file(machine.host_path("C:\\ERRSTASH.COM")) == before);
    }
}

// Without COMSPEC no learning starts, nor the proof of a hint: one line
// says why, nothing is made and no command line runs.
TEST(LearningScenario, WithoutComspecNothingRuns) {
    for (const char *version : {"7.10", "5.0"}) {
        SCOPED_TRACE(version);
        SimMachineFolder machine;
        SimRun run = machine.run({"--version", version, "--no-comspec"}, {"/,RESULT"});
        EXPECT_EQ(run.err, "Unable to learn: COMSPEC not set\r\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.commands_run, 0u);
        EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
        EXPECT_TRUE(run.environment.empty());
        EXPECT_EQ(run.table_count, SHIPPED);
    }
}

// Every command line names the program by its drive and file name alone,
// C:ERRSTASH.COM, however deep its folder: a path of 39 characters, one of
// 45 (which used to overrun the first command's 123), and one in a folder of
// 63, the deepest a current directory can be, all run the longest commands
// (a decoy through command 201 keeps two candidates until pass 100 has run
// values 100 and 101) and learn.
TEST(LearningScenario, ProgramPathsOfAnyLengthFitEveryCommand) {
    for (size_t length : {39, 45, 79}) {
        SimMachineFolder machine;
        const std::string program = program_path_of_length(length);
        ASSERT_EQ(program.size(), length);
        machine.install_program(program);
        SimRun run = machine.run({"--version", "7.10", "--errorlevel", "8", "--decoy", "0x4000,202",
                                  "--argv0", program},
                                 {"/q"});
        SCOPED_TRACE(program);
        EXPECT_EQ(run.err, "Self upgrade with offset 0x02A3 for DOS 7.10\r\n");
        EXPECT_EQ(run.exit_code, 8);
        EXPECT_EQ(run.commands_run, 204u);
        EXPECT_EQ(run.files, only_the_programs(machine, program));
        EXPECT_EQ(run.directories, "C:\\ D:\\, current C:");
    }
}

// The files every case leaves: the interpreter and the program, named as
// the report names them (C:'s relative to its root, D:'s in full).
static std::map<std::string, long> programs_at(const SimMachineFolder &machine, const std::string &program) {
    std::map<std::string, long> files;
    files["COMMAND.COM"] = (long)read_host_file(machine.host_path("C:\\COMMAND.COM")).size();
    files[program[0] == 'C' ? program.substr(3) : program] = (long)read_host_file(machine.host_path(program)).size();
    return files;
}

struct PlaceCase {
    const char *what;
    const char *program;
    std::vector<std::string> options;  // the drives, the directories, TMP
    const char *directories;           // the report's line: as the options left them
};

static const std::string DEEPEST = "C:\\AAAAAAAA.AAA\\BBBBBBBB.BBB\\CCCCCCCC.CCC\\DDDDDDDD.DDD\\EEEEEEEE.EE";
static const std::string IN_DEEPEST = DEEPEST + "\\ERRSTASH.COM";

// Learning (7.10) and the proof of the hint (5.0) from wherever the user
// stands and with any TMP, under an interpreter that finds commands as DOS
// completes their names and under one that, as MS-DOS 2.0's COMMAND.COM,
// runs none named with a folder: the one upgrade, the report, each drive's
// directory as it was, no file left, and the next start reads at once.
// Before, the program was named by its full path (no command of the
// second kind ran), the files in TMP's folder whatever its state.
TEST(LearningScenario, LearnsFromAnyDirectoryAndDriveWithAnyTmp) {
    const PlaceCase cases[] = {
        {"from a subdirectory", "C:\\ERRSTASH.COM", {"--cd", "C:\\SUB"}, "C:\\SUB D:\\, current C:"},
        {"from another drive", "C:\\BIN\\ERRSTASH.COM", {"--drive", "D", "--cd", "D:\\SUB"},
         "C:\\ D:\\SUB, current D:"},
        {"the program on another drive", "D:\\TOOLS\\ERRSTASH.COM", {"--cd", "C:\\SUB", "--cd", "D:\\SUB"},
         "C:\\SUB D:\\SUB, current C:"},
        {"TMP the root", "C:\\ERRSTASH.COM", {"--cd", "C:\\SUB", "--env", "TMP=C:\\"}, "C:\\SUB D:\\, current C:"},
        {"TMP a folder of another drive", "C:\\BIN\\ERRSTASH.COM",
         {"--cd", "D:\\TEMP", "--cd", "D:\\SUB", "--env", "TMP=D:\\TEMP"}, "C:\\ D:\\SUB, current C:"},
        {"TMP a folder of the program's drive", "C:\\BIN\\ERRSTASH.COM",
         {"--cd", "C:\\TEMP", "--cd", "C:\\SUB", "--env", "TMP=C:\\TEMP"}, "C:\\SUB D:\\, current C:"},
        {"TMP a missing folder, 43h answering 2 as in DOSBox", "C:\\ERRSTASH.COM",
         {"--missing-folder-as-file", "--env", "TMP=C:\\NOPE"}, "C:\\ D:\\, current C:"},
        {"TMP a read-only folder", "C:\\BIN\\ERRSTASH.COM",
         {"--read-only", "D:\\RO", "--drive", "D", "--env", "TMP=D:\\RO"}, "C:\\ D:\\, current D:"},
        {"the program in a folder of 63 characters", IN_DEEPEST.c_str(), {"--cd", "D:\\SUB", "--drive", "D"},
         "C:\\ D:\\SUB, current D:"},
    };
    for (const PlaceCase &c : cases) {
        for (bool fcb_names : {false, true}) {
            for (const char *version : {"7.10", "5.0"}) {
                SCOPED_TRACE(std::string(c.what) + (fcb_names ? ", FCB names" : "") + ", DOS " + version);
                SimMachineFolder machine;
                machine.install_program(c.program);
                std::vector<std::string> options = {"--version", version, "--errorlevel", "3", "--argv0", c.program};
                options.insert(options.end(), c.options.begin(), c.options.end());
                if (fcb_names) options.push_back("--fcb-names");
                SimRun run = machine.run(options, {"/,RESULT"});
                EXPECT_EQ(run.err, upgrade_message(0x02A3, version));
                EXPECT_EQ(run.out, "errorlevel=(3->3)");
                EXPECT_EQ(run.exit_code, 3);
                ASSERT_FALSE(run.environment.empty());
                EXPECT_EQ(run.environment.back(), "RESULT=3");
                // The scan and the batch check; the batch check alone.
                EXPECT_EQ(run.commands_run, strcmp(version, "5.0") == 0 ? 1u : 2u);
                EXPECT_EQ(run.directories, c.directories);
                EXPECT_EQ(run.files, programs_at(machine, c.program));

                options[3] = "4";
                SimRun next = machine.run(options, {"/,RESULT"});
                EXPECT_EQ(next.err, "");
                EXPECT_EQ(next.out, "errorlevel=(4->4)");
                EXPECT_EQ(next.commands_run, 0u);
            }
        }
    }
}

// Every way a learning run ends puts each drive's directory back and leaves
// no file (but the pipe file of an interpreter that cut the line), under an
// interpreter that runs no command named with a folder, which before never
// got as far as these endings.
TEST(LearningScenario, EveryEndingPutsTheDirectoriesBack) {
    const struct {
        const char *what;
        std::vector<std::string> options;
        const char *err;
        unsigned commands;
    } cases[] = {
        {"no byte found", {"--offset", "none"}, "Unable to locate errorlevel address\r\n", 1},
        {"a stub the batch check refuses", {"--offset", "none", "--stub", "0x0200"},
         "Unable to locate errorlevel address\r\n", 2},
        {"another interpreter", {"--comspec-offset", "0x0500"}, "Unable to learn: COMSPEC names another interpreter\r\n",
         1},
        {"output not put back", {"--refuse-restore"}, "Fail to restore output\r\n", 1},
        {"a line cut at quoted < > |", {"--quotes", "svarcom"},
         "Unable to learn: COMSPEC's interpreter cannot run its command line\r\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SimMachineFolder machine;
        const std::string program = "C:\\BIN\\ERRSTASH.COM";
        machine.install_program(program);
        std::vector<std::string> options = {"--version", "7.10", "--argv0", program, "--fcb-names",
                                            "--cd", "D:\\TEMP", "--cd", "D:\\SUB", "--cd", "C:\\SUB",
                                            "--env", "TMP=D:\\TEMP", "--env", "TEMP=D:\\TEMP"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string before = read_host_file(machine.host_path(program));
        SimRun run = machine.run(options, {"/,RESULT"});
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.commands_run, c.commands);
        EXPECT_EQ(run.directories, "C:\\SUB D:\\SUB, current C:");
        std::map<std::string, long> files = programs_at(machine, program);
        for (const auto &f : run.files)
            if (f.first.compare(0, 8, "D:\\TEMP\\") == 0 && c.options[0] == "--quotes") files[f.first] = f.second;
        EXPECT_EQ(run.files, files);
        EXPECT_TRUE(read_host_file(machine.host_path(program)) == before);
    }
}

// Function 46h refusing to put standard output back after a command line:
// the report would vanish, so the run says why it ends, removes its files and
// writes nothing.
TEST(LearningScenario, StandardOutputThatCannotBePutBackEndsTheRun) {
    SimMachineFolder machine;
    machine.install_program();
    const std::string before = read_host_file(machine.host_path("C:\\ERRSTASH.COM"));
    SimRun run = machine.run({"--version", "7.10", "--errorlevel", "3", "--refuse-restore"},
                             {"/,RESULT"});
    EXPECT_EQ(run.err, "Fail to restore output\r\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.commands_run, 1u);
    EXPECT_EQ(run.environment, (std::vector<std::string>{ENV_ONLY_COMSPEC}));
    EXPECT_EQ(run.files, only_the_programs(machine, "C:\\ERRSTASH.COM"));
    EXPECT_TRUE(read_host_file(machine.host_path("C:\\ERRSTASH.COM")) == before);
}
