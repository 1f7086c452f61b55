// The simulated interpreter that run_command starts, driven from this test
// process (standing in for the program) against small shell-script programs
// in the sandbox, each started as a process of its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "learn/learning.h"
#include "learn/learning_protocol.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "sim_files.h"
#include "sim_interpreter.h"
#include "sim_machine.h"
#include "sim_run.h"

static const uint16_t LEVEL_OFFSET = 0x02A3;
static const char COMSPEC[] = "COMSPEC=C:\\COMMAND.COM";
// What every interpreter a learning run starts finds first in its
// environment: the mark, with the fingerprint of the owning shell that
// learning run serves (1F2Eh here).
static const char MARK[] = LEARNING_MARK_NAME "=" LEARNING_MARK_VALUE " 1F2E";

class InterpreterScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_create_machine_file((folder.dir() + "/machine.img").c_str()));
        mkdir((folder.dir() + "/C").c_str(), 0755);
        sim_set_root((folder.dir() + "/C").c_str());
        sim_machine()->settings.errorlevel_offset = LEVEL_OFFSET;
        write_host_file(folder.host_path("C:\\COMMAND.COM"), "interpreter");
        program("EXIT.COM", "exit \"$1\"");
        program("ARGS.COM", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done");
        program("CAT.COM", "cat");
        // Prints the errorlevel byte of the interpreter that started it,
        // read from the machine file: its PSP's parent, then the offset.
        program("LEVEL.COM",
                "m=$DOSSIM_MACHINE; psp=$((0x$DOSSIM_PSP)); h=" +
                    std::to_string(offsetof(SimMachine, memory)) +
                    "\nparent=$(od -An -tu2 -j $((h + psp * 16 + 22)) -N2 \"$m\" | tr -d ' ')"
                    "\nod -An -tu1 -j $((h + parent * 16 + " + std::to_string(LEVEL_OFFSET) +
                    ")) -N1 \"$m\" | tr -d ' '");
        const std::string env = std::string(COMSPEC) + '\0' + '\0';
        primary = sim_make_interpreter((const uint8_t *)env.data(), (uint16_t)env.size(), 16);
        become_program(env);
        make_learning_mark(0x1F2E);
    }
    void TearDown() override {
        sim_set_own_psp(0);
        sim_set_root("");
    }

    void program(const std::string &name, const std::string &body) const {
        const std::string path = folder.host_path("C:\\" + name);
        write_host_file(path, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0755);
    }

    // This process as a program under the primary, its environment `strings`
    // (with the closing zero) in a block of `paragraphs`.
    void become_program(const std::string &strings, uint16_t paragraphs = 8) {
        Segment env = sim_make_environment(paragraphs, (const uint8_t *)strings.data(),
                                           (uint16_t)strings.size(), 0);
        Segment psp = sim_make_psp(0x10, primary, env);
        sim_set_own_psp(psp);
        free_after_program = sim_machine()->settings.next_free;
    }

    // The sandbox root's files, sorted, each followed by a blank.
    std::string sandbox_files() const {
        std::vector<std::string> names;
        DIR *d = opendir((folder.dir() + "/C").c_str());
        while (struct dirent *e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        if (d) closedir(d);
        std::sort(names.begin(), names.end());
        std::string all;
        for (const std::string &n : names) all += n + " ";
        return all;
    }

    std::string output() const { return read_host_file(folder.host_path("C:\\OUT.TXT")); }

    // run_command with standard error caught.
    int run(const std::string &text, std::string *err = nullptr) {
        const std::string err_path = folder.dir() + "/stderr.txt";
        fflush(stderr);
        int saved = dup(2);
        int file = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 2);
        close(file);
        int result = run_command(text.c_str());
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        if (err) *err = read_host_file(err_path);
        return result;
    }

    SimMachineFolder folder;
    Segment primary = 0;
    Segment free_after_program = 0;
};

TEST_F(InterpreterScenario, PipesCarryOutputAndExitCodes) {
    std::string err;
    ASSERT_EQ(run("C:\\ARGS.COM hi there |C:\\CAT.COM >\\OUT.TXT", &err), 0);
    EXPECT_EQ(output(), "[hi]\n[there]\n");
    // The errorlevel is set before the next program starts; only its low byte.
    ASSERT_EQ(run("C:\\EXIT.COM 7 | LEVEL > \\OUT.TXT", &err), 0);
    EXPECT_EQ(output(), "7\n");
    ASSERT_EQ(run("EXIT 300|EXIT.COM 1 | C:\\LEVEL.COM >\\OUT.TXT", &err), 0);
    EXPECT_EQ(output(), "1\n");
    ASSERT_EQ(run("EXIT 300|LEVEL >\\OUT.TXT", &err), 0);
    EXPECT_EQ(output(), "44\n");
    EXPECT_EQ(err, "");

    EXPECT_EQ(sim_machine()->settings.commands_run, 4u);
    EXPECT_EQ(sim_machine()->settings.next_free, free_after_program);
    EXPECT_EQ(sandbox_files(), "ARGS.COM CAT.COM COMMAND.COM EXIT.COM LEVEL.COM OUT.TXT ");
}

TEST_F(InterpreterScenario, QuotesKeepOperatorsAndBlanks) {
    ASSERT_EQ(run("C:\\ARGS.COM >\\OUT.TXT \"/<>qnx7\" \"a | b\"\t\"\" c\"d\"", nullptr), 0);
    EXPECT_EQ(output(), "[/<>qnx7]\n[a | b]\n[c]\n[d]\n");
}

TEST_F(InterpreterScenario, ErrorRedirectionCatchesOnlyThatProgramsStandardError) {
    program("WARN.COM", "echo \"out $1\"; echo \"err $1\" >&2");
    std::string err;
    ASSERT_EQ(run("2>\\ERR.TXT C:\\WARN.COM a | C:\\WARN.COM b >\\OUT.TXT", &err), 0);
    EXPECT_EQ(read_host_file(folder.host_path("C:\\ERR.TXT")), "err a\n");
    EXPECT_EQ(output(), "out b\n");
    EXPECT_EQ(err, "err b\n");
}

TEST_F(InterpreterScenario, UnknownProgramsAreReportedAndTheLineGoesOn) {
    std::string err;
    ASSERT_EQ(run("C:\\EXIT.COM 5", &err), 0);
    ASSERT_EQ(run("C:\\NOPE.COM | C:\\LEVEL.COM > \\OUT.TXT", &err), 0);
    EXPECT_EQ(err, "Bad command or file name\n");
    EXPECT_EQ(output(), "0\n");  // a fresh interpreter, nothing ran before
    ASSERT_EQ(run("C:\\ARGS.COM /<>qnx7", &err), 0);
    EXPECT_EQ(err, "Syntax error\n");
}

TEST_F(InterpreterScenario, RunCommandHandsOverTailAndEnvironment) {
    sim_machine()->settings.switch_char = '-';
    // The memory after the interpreter ended: the block the environment was
    // handed over in, DOS's copy of it, then the interpreter's PSP.
    const Segment handed = (Segment)(free_after_program + 1);
    ASSERT_EQ(run("C:\\EXIT.COM 5", nullptr), 0);
    // The learning mark, the program's strings, then the closing zero, the
    // word 1 and the interpreter's path.
    const std::string expected_env = std::string(MARK) + '\0' + COMSPEC + '\0' + '\0' + '\1' +
                                     '\0' + "C:\\COMMAND.COM" + '\0';
    const uint16_t env_paragraphs = block_paragraphs(handed);
    EXPECT_EQ(env_paragraphs, (expected_env.size() + 15) / 16);
    const Segment env_block = (Segment)(handed + env_paragraphs + 1);
    for (Segment block : {handed, env_block})
        EXPECT_EQ(std::string((const char *)sim_address(block, 0), expected_env.size()),
                  expected_env);
    EXPECT_EQ(block_paragraphs(env_block), env_paragraphs);
    const Segment interpreter = (Segment)(env_block + env_paragraphs + 1);
    EXPECT_EQ(peek_word(interpreter, PSP_PARENT), interpreter);
    EXPECT_EQ(peek_word(interpreter, PSP_ENVIRONMENT), env_block);
    const std::string tail = std::string("\x10-c C:\\EXIT.COM 5\r", 18);
    EXPECT_EQ(std::string((const char *)sim_address(interpreter, PSP_COMMAND_TAIL), tail.size()),
              tail);
    EXPECT_EQ(peek_byte(interpreter, LEVEL_OFFSET), 5);
}

// A string of the mark's name in the program's own environment (a user's
// SET ERRSTASH=5) stays, behind the mark: whatever looks the name up in the
// interpreter's environment finds the mark first.
TEST_F(InterpreterScenario, TheMarkStandsAheadOfAStringOfItsName) {
    become_program(std::string("ERRSTASH=5") + '\0' + COMSPEC + '\0' + '\0');
    const Segment handed = (Segment)(free_after_program + 1);
    ASSERT_EQ(run("C:\\EXIT.COM 5", nullptr), 0);
    const std::string expected_env = std::string(MARK) + '\0' + "ERRSTASH=5" + '\0' + COMSPEC + '\0' + '\0';
    EXPECT_EQ(std::string((const char *)sim_address(handed, 0), expected_env.size()), expected_env);
}

// DOS copies all 128 bytes of the tail area into the interpreter's PSP, so
// what follows the carriage return must not be the caller's leftovers.
static void dirty_the_stack() {
    volatile uint8_t junk[16384];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0x91;
}

TEST_F(InterpreterScenario, RunCommandHandsOverZerosAfterTheCarriageReturn) {
    dirty_the_stack();
    ASSERT_EQ(run_command("C:\\EXIT.COM 5"), 0);
    const std::string expected = std::string("\x10/c C:\\EXIT.COM 5\r", 18) + std::string(110, '\0');
    const SimSettings &s = sim_machine()->settings;
    EXPECT_EQ(std::string((const char *)s.last_command_tail, sizeof s.last_command_tail), expected);
}

TEST_F(InterpreterScenario, BatchFilesRunLineByLineAndEchoUntilEchoOff) {
    write_host_file(folder.host_path("C:\\CHECK.BAT"),
                    "C:\\EXIT.COM 3\r\nECHO OFF\r\nC:\\EXIT.COM 7\r\n"
                    "C:\\LEVEL.COM > \\OUT.TXT\r\n");
    fflush(stdout);
    testing::internal::CaptureStdout();
    ASSERT_EQ(run("\\CHECK.BAT"), 0);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n>C:\\EXIT.COM 3\n\n>ECHO OFF\n");
    EXPECT_EQ(output(), "7\n");  // the errorlevel of the line before
    EXPECT_EQ(sim_machine()->settings.commands_run, 1u);
}

// A command's name is found as DOS completes a path: X:NAME in the current
// directory of X, a bare name in the current drive's, a full path as it
// stands; a batch file so too. An interpreter that reads the name into an
// FCB, as MS-DOS 2.0's COMMAND.COM does, runs only the first two.
TEST_F(InterpreterScenario, CommandsAreFoundAsDosCompletesTheirNames) {
    mkdir((folder.dir() + "/D").c_str(), 0755);
    for (const char *place : {"C:\\SUB", "D:\\TOOLS"}) mkdir(folder.host_path(place).c_str(), 0755);
    // WHERE.COM says where it lies; W.BAT has ID.COM (in C:\SUB, the current
    // directory of C:) say where the batch file lies.
    program("SUB\\ID.COM", "echo \"$1\"");
    for (const std::string place : {"C:\\", "C:\\SUB\\", "D:\\", "D:\\TOOLS\\"}) {
        const std::string path = folder.host_path(place + "WHERE.COM");
        write_host_file(path, "#!/bin/sh\necho '" + place + "'\n");
        chmod(path.c_str(), 0755);
        write_host_file(folder.host_path(place + "W.BAT"), "ECHO OFF\r\nC:ID.COM " + place + " > C:\\OUT.TXT\r\n");
    }
    ASSERT_EQ(0, change_directory("C:\\SUB"));
    ASSERT_EQ(0, change_directory("D:\\TOOLS"));
    const struct {
        int drive;  // the current drive, 2 for C:
        const char *command, *found;  // found: what runs, "" for a bad command
        bool fcb_found;               // and with fcb_names
    } cases[] = {
        {2, "WHERE", "C:\\SUB\\", true},         {2, "C:WHERE.COM", "C:\\SUB\\", true},
        {2, "D:WHERE", "D:\\TOOLS\\", true},     {2, "C:\\WHERE.COM", "C:\\", false},
        {2, "\\WHERE", "C:\\", false},            {2, "D:\\TOOLS\\WHERE", "D:\\TOOLS\\", false},
        {3, "WHERE", "D:\\TOOLS\\", true},       {3, "C:WHERE", "C:\\SUB\\", true},
        {2, "C:W.BAT", "C:\\SUB\\", true},       {2, "D:W", "D:\\TOOLS\\", true},
        {2, "C:\\W.BAT", "C:\\", false},          {3, "\\W.BAT", "D:\\", false},
    };
    for (bool fcb : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.command) + (fcb ? " (FCB names)" : ""));
            sim_machine()->settings.fcb_names = fcb;
            sim_machine()->settings.current_drive = (uint8_t)c.drive;
            std::string err;
            testing::internal::CaptureStdout();
            ASSERT_EQ(run(std::string(c.command) + " > C:\\OUT.TXT", &err), 0);
            testing::internal::GetCapturedStdout();
            bool runs = !fcb || c.fcb_found;
            EXPECT_EQ(output(), runs ? std::string(c.found) + "\n" : "");
            EXPECT_EQ(err, runs ? "" : "Bad command or file name\n");
            remove(folder.host_path("C:\\OUT.TXT").c_str());
        }
    }
}

// A resident stub's byte: a pipe stage's exit code while the next one runs,
// its constant at every other time (another line, or a batch file's line).
TEST_F(InterpreterScenario, AStubHoldsThePipesCodeOnlyWhileTheNextStageRuns) {
    SimSettings &s = sim_machine()->settings;
    s.errorlevel_offset = SIM_NO_OFFSET;
    s.stub_offset = LEVEL_OFFSET;
    s.stub_constant = 161;
    ASSERT_EQ(run("C:\\EXIT.COM 9 | C:\\LEVEL.COM > \\OUT.TXT"), 0);
    EXPECT_EQ(output(), "9\n");
    ASSERT_EQ(run("C:\\LEVEL.COM > \\OUT.TXT"), 0);
    EXPECT_EQ(output(), "161\n");
    write_host_file(folder.host_path("C:\\CHECK.BAT"),
                    "ECHO OFF\r\nC:\\EXIT.COM 9\r\nC:\\LEVEL.COM > \\OUT.TXT\r\n");
    testing::internal::CaptureStdout();
    ASSERT_EQ(run("\\CHECK.BAT"), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(output(), "161\n");
}

TEST_F(InterpreterScenario, RunCommandRefusals) {
    const uint32_t &commands = sim_machine()->settings.commands_run;
    // 123 characters fit the command tail, 124 do not.
    const std::string fits = "C:\\EXIT.COM" + std::string(123 - 11, ' ');
    EXPECT_EQ(run(fits), 0);
    EXPECT_EQ(commands, 1u);
    EXPECT_EQ(run(fits + " "), -1);
    EXPECT_EQ(commands, 1u);

    become_program(std::string("COMSPEC=C:\\NOWHERE.COM") + '\0' + '\0');
    EXPECT_EQ(run("C:\\EXIT.COM"), -1);
    become_program(std::string("PATH=C:\\") + '\0' + "COMSPEC=" + '\0' + '\0');
    EXPECT_EQ(run("C:\\EXIT.COM"), -1);
    become_program(std::string("comspec=C:\\COMMAND.COM") + '\0' + '\0');
    EXPECT_EQ(run("C:\\EXIT.COM"), -1);
    EXPECT_EQ(commands, 1u);

    // The copy (the mark, strings, closing zero, word 1, path and zero) must
    // stay below 8192 bytes: 8173 bytes besides the mark make 8191, 8174
    // make 8192.
    const std::string comspec = std::string(COMSPEC) + '\0';
    const std::string filler =
        "X=" + std::string(8173 - sizeof MARK - comspec.size() - 3, 'a') + '\0';
    become_program(comspec + filler + '\0', 0x200);
    EXPECT_EQ(run("C:\\EXIT.COM"), 0);
    EXPECT_EQ(commands, 2u);
    become_program(comspec + "X" + filler + '\0', 0x200);
    EXPECT_EQ(run("C:\\EXIT.COM"), -1);
    EXPECT_EQ(commands, 2u);

    // DOS's buffers for a path hold 128 bytes with the zero: an interpreter
    // whose path has 127 characters runs, one of 128 is refused, nothing
    // started. Both lie in the sandbox, each below twelve folders of eight
    // letters and one shorter.
    for (size_t length : {127, 128}) {
        SCOPED_TRACE(length);
        std::string path = "C:\\";
        for (int i = 0; i < 12; ++i) path += "DDDDDDDD\\";
        path += std::string(length - path.size() - strlen("\\COMMAND.COM"), 'E') + "\\COMMAND.COM";
        ASSERT_EQ(path.size(), length);
        std::string host = folder.host_path(path);
        std::string folders = host.substr(0, host.rfind('/'));
        ASSERT_EQ(system(("mkdir -p '" + folders + "'").c_str()), 0);
        write_host_file(host, "interpreter");
        become_program("COMSPEC=" + path + '\0' + '\0', 16);
        EXPECT_EQ(run("C:\\EXIT.COM"), length < 128 ? 0 : -1);
    }
    EXPECT_EQ(commands, 3u);
}

// A program loaded without an environment (its word 0) has no COMSPEC: the
// interrupt table at segment 0 is no environment, whatever its bytes spell.
TEST_F(InterpreterScenario, RunCommandWithoutAnEnvironmentRefuses) {
    const std::string spelled = std::string(COMSPEC) + '\0' + '\0';
    memcpy(sim_address(0, 0), spelled.data(), spelled.size());
    sim_put_word(own_psp(), PSP_ENVIRONMENT, 0);
    EXPECT_EQ(run("C:\\EXIT.COM 5"), -1);
    EXPECT_EQ(sim_machine()->settings.commands_run, 0u);
}
