// Whole runs of the driver in this process, against a private simulated
// machine (DOS 5.0: the shell's errorlevel byte at 02A3h, which the normal
// runs read once the table ties that offset to the shell, as a first start
// leaves it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "front/run_driver.h"
#include "learn/learning_protocol.h"
#include "machine_fixture.h"
#include "sim_machine.h"

namespace {

// The major number is in the low byte and the minor in the high: 0x0A07 is 7.10, as 0x0A is 10.
const DosVersion DOS_5_0 = 0x0005, DOS_7_10 = 0x0A07;
const uint16_t LEVEL_OFFSET = 0x02A3;
const char ENVIRONMENT_TEXT[] = "COMSPEC=C:\\COMMAND.COM\0";  // and the closing zero
// sizeof counts the literal's own terminator too, giving 24 bytes: 22 characters and two zeros.
// Without the length, the string would stop at the first zero.
const std::string ENVIRONMENT(ENVIRONMENT_TEXT, sizeof ENVIRONMENT_TEXT);
const uint16_t ENV_BYTES = 64;

struct RunResult {
    uint16_t code;
    std::string out, err, environment;
};

class RunDriverTest : public testing::Test {
protected:
    void start_machine(DosVersion version, uint8_t level, bool proven = false) {
        proven_.reset();
        machine_ = make_shell(version, ENVIRONMENT, ENV_BYTES / 16);
        *sim_address(machine_.shell, LEVEL_OFFSET) = level;
        if (proven) proven_.emplace();
    }

    RunResult run(const std::vector<std::string> &args) {
        InProcessRun in_process = run_in_process(args);
        RunResult r;
        r.code = in_process.code;
        r.out = in_process.out;
        r.err = in_process.err;
        r.environment = block_bytes(machine_.environment, ENV_BYTES);
        return r;
    }

    // The environment block as the run should leave it: `added` after the
    // existing strings, then zeros.
    static std::string environment_with(const std::string &added) {
        // The closing zero is dropped because a further string goes in its place; the padding
        // supplies a new one. For ERR_LEVEL=3 that is 23 + 11 + 1 = 35 bytes, then 29 zeros up to
        // 64.
        std::string block = ENVIRONMENT.substr(0, ENVIRONMENT.size() - 1) + added;
        if (!added.empty()) block += '\0';
        block.resize(ENV_BYTES, '\0');
        return block;
    }

    ShellFixture machine_;
    std::optional<TrustedShell> proven_;
};

TEST_F(RunDriverTest, NormalRunStoresTheLevelReportsAndExits) {
    const struct {
        uint8_t level;
        std::vector<std::string> args;
        uint16_t code;
        const char *out;
        const char *variable;  // "" when none is written
    } cases[] = {
        {3, {}, 3, "errorlevel=(3->3)", "ERR_LEVEL=3"},
        {3, {"/"}, 3, "errorlevel=(3->3)", "ERR_LEVEL=3"},
        {3, {"/+1"}, 4, "errorlevel=(3->4)", "ERR_LEVEL=3"},
        {3, {"/-5"}, 0xFFFE, "errorlevel=(3->254)", "ERR_LEVEL=3"},
        {7, {"/X0"}, 0, "errorlevel=(7->0)", "ERR_LEVEL=7"},
        {3, {"/X300"}, 300, "errorlevel=(3->44)", "ERR_LEVEL=3"},
        {3, {"/X+5"}, 5, "errorlevel=(3->5)", "ERR_LEVEL=3"},
        {255, {"/+1"}, 256, "errorlevel=(255->0)", "ERR_LEVEL=255"},
        {0, {}, 0, "errorlevel=(0->0)", "ERR_LEVEL=0"},
        {3, {"/N"}, 3, "errorlevel=(3->3)", ""},
        {3, {"/Q"}, 3, "", "ERR_LEVEL=3"},
        {3, {"/q,result"}, 3, "", "RESULT=3"},
        {3, {"/,"}, 3, "errorlevel=(3->3)", ""},
    };
    for (const auto &c : cases) {
        start_machine(DOS_5_0, c.level, true);
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        RunResult r = run(c.args);
        EXPECT_EQ(r.code, c.code) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, "") << shown;
        EXPECT_EQ(r.environment, environment_with(c.variable)) << shown;
    }
}

TEST_F(RunDriverTest, ChildModeWithoutFilesOnlyEndsWithItsCode) {
    const struct {
        DosVersion version;
        std::vector<std::string> args;
        uint16_t code;
    } cases[] = {
        {DOS_5_0, {"/<>QNX145"}, 145},
        {DOS_5_0, {"/<>qnt7"}, 7},
        {DOS_5_0, {"/<>t7+2"}, 9},
        {DOS_5_0, {"/<>t7x1"}, 1},
        // No entry for this version, yet a child never learns.
        {DOS_7_10, {"/<>qnx145"}, 145},
    };
    for (const auto &c : cases) {
        // No case expects 3, so a code taken from the shell's byte instead of the argument would
        // fail: t7+2 must give 9, not 5.
        start_machine(c.version, 3);
        RunResult r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(r.environment, environment_with("")) << c.args[0];
        EXPECT_EQ(sim_machine()->settings.commands_run, 0u) << c.args[0];
    }
}

std::string file_contents(const std::string &path) {
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "(missing)";
    // An int keeps a byte of 0xFF distinct from EOF.
    for (int c; (c = fgetc(f)) != EOF;) bytes += (char)c;
    fclose(f);
    return bytes;
}

void write_file(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f) fwrite(bytes.data(), 1, bytes.size(), f);
    if (f) fclose(f);
}

TEST_F(RunDriverTest, ChildModeScansWithOneFileAndFiltersWithTwo) {
    char folder[] = "/tmp/run_driver_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string a = std::string(folder) + "/A", b = std::string(folder) + "/B";
    start_machine(DOS_5_0, 200);
    *sim_address(machine_.shell, 0x1234) = 200;

    // The scan writes the offsets where it found 200, low byte first: A3 02 for 02A3h, then 34 12
    // for 1234h.
    RunResult scan = run({"/<>qnt200", a});
    EXPECT_EQ(scan.code, 200);
    EXPECT_EQ(file_contents(a), "\xA3\x02\x34\x12");

    *sim_address(machine_.shell, 0x1234) = 0;
    // The output file comes first, the earlier list second. 1234h no longer holds 200, so just
    // 02A3h is carried over.
    RunResult filter = run({"/<>qnt200", b, a});
    EXPECT_EQ(filter.code, 200);
    EXPECT_EQ(file_contents(b), "\xA3\x02");
    EXPECT_EQ(filter.err + scan.err + filter.out + scan.out, "");

    unlink(a.c_str());
    unlink(b.c_str());
    rmdir(folder);
}

// A copy under a learning run whose mark names another interpreter than
// its own owning shell (COMSPEC naming another shell) neither scans nor
// filters: its output file holds the lone record 0000h, which no scan
// writes. Under its own interpreter's mark it scans as ever.
TEST_F(RunDriverTest, ChildModeUnderAnotherInterpreterSaysSoInItsFile) {
    char folder[] = "/tmp/run_driver_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string a = std::string(folder) + "/A", b = std::string(folder) + "/B";
    start_machine(DOS_5_0, 200);
    *sim_address(machine_.shell, 0x1234) = 200;
    char own[32], other[32];
    snprintf(own, sizeof own, LEARNING_MARK_NAME "=" LEARNING_MARK_VALUE " %04X", owning_shell_fingerprint());
    snprintf(other, sizeof other, LEARNING_MARK_NAME "=" LEARNING_MARK_VALUE " %04X",
             (uint16_t)(owning_shell_fingerprint() ^ 0x0100));
    auto program_environment = [](const char *mark) {
        const std::string env = std::string(mark) + '\0' + '\0';
        sim_put_word(own_psp(), 0x2C,
                     sim_make_environment(4, (const uint8_t *)env.data(), (uint16_t)env.size(), own_psp()));
    };

    program_environment(other);
    EXPECT_EQ(run({"/<>qnt200", a}).code, 200);
    EXPECT_EQ(file_contents(a), std::string("\0\0", 2));
    write_file(b, "\xA3\x02\x34\x12");
    RunResult filter = run({"/<>qnt200", a, b});
    EXPECT_EQ(filter.code, 200);
    EXPECT_EQ(file_contents(a), std::string("\0\0", 2));
    EXPECT_EQ(filter.out + filter.err, "");

    program_environment(own);
    EXPECT_EQ(run({"/<>qnt200", a}).code, 200);
    EXPECT_EQ(file_contents(a), "\xA3\x02\x34\x12");

    unlink(a.c_str());
    unlink(b.c_str());
    rmdir(folder);
}

TEST_F(RunDriverTest, UsageAndClearEndWithZeroAndTouchNothing) {
    start_machine(DOS_5_0, 3);
    for (const char *arg : {"/Z", "/\xE0Z", "/q", "Q"}) {
        std::vector<std::string> args = {arg};
        // /q alone is a valid quiet run; the second argument is what brings up the usage text.
        if (std::string(arg) == "/q") args.push_back("extra");
        RunResult r = run(args);
        EXPECT_EQ(r.code, 0) << arg;
        EXPECT_EQ(r.out.substr(0, 11), "ERRSTASH  [") << arg;
        EXPECT_EQ(r.err, "") << arg;
        EXPECT_EQ(r.environment, environment_with("")) << arg;
    }

    // The clear asks first; no key (end of input) answers no.
    int saved = dup(0);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    RunResult r = run({"/\xE0"});
    // Standard input is put back before the checks, so later tests get it whatever they find.
    dup2(saved, 0);
    close(nothing);
    close(saved);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "WARNING: delete errorlevel addresses from C:\\ERRSTASH.COM? \a(no)");
    EXPECT_EQ(r.out, "");
}

TEST_F(RunDriverTest, NoInterpreterUpTheChainEndsWithCodeOneWritingNothing) {
    // Normal, quiet and child mode fail alike: /q does not silence the message, and the child ends
    // with 1, not 145.
    for (const char *arg : {"", "/q", "/<>qnx145"}) {
        start_machine(DOS_5_0, 3);
        *sim_address(machine_.shell, 0x16) = 0;  // the chain now ends in 0
        *sim_address(machine_.shell, 0x17) = 0;
        RunResult r = run({arg});
        EXPECT_EQ(r.code, 1) << arg;
        EXPECT_EQ(r.out, "") << arg;
        EXPECT_EQ(r.err, "Command interpreter not found\n") << arg;
        EXPECT_EQ(r.environment, environment_with("")) << arg;
    }
}

}  // namespace
