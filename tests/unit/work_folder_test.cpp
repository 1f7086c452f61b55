// enter_work_folders: the program's folder becomes the current directory of
// its drive and the program is named X:NAME; the work folder is the first of
// TMP, the root and the current directory that exists, takes a file and is
// not on the program's drive, else the program's folder; leave_work_folders
// puts every directory back.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "learn/learning.h"
#include "machine_fixture.h"
#include "sim_files.h"
#include "sim_machine.h"
#include "sim_run.h"

namespace {

// Drives C: and D:, each with the folders below; the program's folder is
// made for each case.
const char *const FOLDERS[] = {"C/SUB", "C/TEMP", "C/BIN", "D/SUB", "D/TEMP", "D/TOOLS", "D/RO"};

struct WorkCase {
    const char *what;
    const char *argv0;
    const char *tmp;       // null: unset
    char current;          // the current drive
    const char *c, *d;     // C:'s and D:'s current directories before
    char work;             // the drive returned, 0: none
    const char *c_during, *d_during;  // the directories while learning works
    bool missing_folder_as_file = false;  // function 43h as DOSBox answers it
};

// A 63-character folder, the longest a current directory can be, and one
// of 64, each with the program in it.
const std::string DEEPEST = "C:\\AAAAAAAA.AAA\\BBBBBBBB.BBB\\CCCCCCCC.CCC\\DDDDDDDD.DDD\\EEEEEEEE.EE";
const std::string TOO_DEEP = DEEPEST + "E";
const std::string IN_DEEPEST = DEEPEST + "\\ERRSTASH.COM", IN_TOO_DEEP = TOO_DEEP + "\\ERRSTASH.COM";

class WorkFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *f : FOLDERS) std::filesystem::create_directories(machine.dir() + "/" + f);
        sim_set_root((machine.dir() + "/C").c_str());
        make_shell(0x0A07, std::string(2, '\0'), 1);
    }
    void TearDown() override {
        chmod((machine.dir() + "/D/RO").c_str(), 0755);
        sim_set_root(nullptr);
    }
    void set_tmp(const char *tmp) {
        std::string strings = tmp ? std::string("TMP=") + tmp + '\0' : std::string();
        strings += std::string("PATH=C:\\") + '\0' + '\0';
        Segment env = sim_make_environment(4, (const uint8_t *)strings.data(), (uint16_t)strings.size(), own_psp());
        sim_put_word(own_psp(), 0x2C, env);
    }
    std::string directories() {
        char c[SIM_FOLDER_BYTES], d[SIM_FOLDER_BYTES];
        drive_directory(3, c);
        drive_directory(4, d);
        return std::string(c) + " | " + d + " | " + (char)('A' + current_drive());
    }
    // Every file of both drives, but the program.
    std::vector<std::string> files() {
        std::vector<std::string> found;
        for (const auto &e : std::filesystem::recursive_directory_iterator(machine.dir()))
            if (e.is_regular_file() && e.path().filename() != "ERRSTASH.COM" && e.path().filename() != "ES.COM")
                found.push_back(e.path().string());
        return found;
    }
    void install(const std::string &argv0) {
        char host[4096];
        ASSERT_TRUE(sim_host_path(argv0.c_str(), host, sizeof host));
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        write_host_file(host, "program");
    }
    SimMachineFolder machine;
};

TEST_F(WorkFolder, ThePlaceOfEachFileAndTheDirectoriesPutBack) {
    const WorkCase cases[] = {
        {"no TMP, from the root of the program's drive: its own folder", "C:\\BIN\\ERRSTASH.COM", nullptr,
         'C', "", "", 'C', "BIN", ""},
        {"TMP on another drive", "C:\\BIN\\ERRSTASH.COM", "D:\\TEMP", 'C', "SUB", "SUB", 'D', "BIN", "TEMP"},
        {"TMP the root of another drive", "C:\\BIN\\ERRSTASH.COM", "D:\\", 'C', "SUB", "SUB", 'D', "BIN", ""},
        {"TMP on the program's drive, elsewhere: the root of the current drive", "C:\\BIN\\ERRSTASH.COM",
         "C:\\TEMP", 'D', "SUB", "SUB", 'D', "BIN", ""},
        {"TMP the program's folder", "C:\\BIN\\ERRSTASH.COM", "c:\\bin\\", 'D', "SUB", "SUB", 'C', "BIN", "SUB"},
        {"TMP missing, DOS answering 3", "C:\\BIN\\ERRSTASH.COM", "D:\\NOPE", 'D', "", "SUB", 'D', "BIN", ""},
        {"TMP missing, DOS answering 2 as DOSBox does", "C:\\BIN\\ERRSTASH.COM", "D:\\NOPE", 'D', "", "SUB", 'D',
         "BIN", "", true},
        {"TMP read-only", "C:\\BIN\\ERRSTASH.COM", "D:\\RO", 'D', "", "SUB", 'D', "BIN", ""},
        {"TMP on a missing drive", "C:\\BIN\\ERRSTASH.COM", "Q:\\", 'D', "", "SUB", 'D', "BIN", ""},
        {"TMP relative, from the current drive's directory", "C:\\BIN\\ERRSTASH.COM", "..\\TEMP", 'D', "", "SUB",
         'D', "BIN", "TEMP"},
        {"TMP a drive alone: its current directory", "C:\\BIN\\ERRSTASH.COM", "D:", 'C', "", "TOOLS", 'D', "BIN",
         "TOOLS"},
        {"the program in a root, the current directory elsewhere on its drive", "C:\\ERRSTASH.COM", nullptr, 'C',
         "SUB", "", 'C', "", ""},
        {"the program on another drive: the root of the current one", "D:\\TOOLS\\ERRSTASH.COM", nullptr, 'C',
         "SUB", "SUB", 'C', "", "TOOLS"},
        {"the program renamed", "C:\\BIN\\ES.COM", "D:\\TEMP", 'C', "", "", 'D', "BIN", "TEMP"},
        {"the program in the deepest folder a directory can be", IN_DEEPEST.c_str(), nullptr,
         'C', "SUB", "", 'C', DEEPEST.c_str() + 3, ""},
        {"the program's folder deeper than a directory can be", IN_TOO_DEEP.c_str(), "D:\\TEMP",
         'C', "SUB", "SUB", 0, "SUB", "SUB"},
        {"nothing takes a file", "D:\\RO\\ERRSTASH.COM", nullptr, 'D', "SUB", "SUB", 0, "SUB", "SUB"},
    };
    for (const WorkCase &c : cases) {
        SCOPED_TRACE(c.what);
        install(c.argv0);
        chmod((machine.dir() + "/D/RO").c_str(), 0555);
        sim_machine()->settings.missing_folder_as_file = c.missing_folder_as_file;
        sim_machine()->settings.current_drive = (uint8_t)(c.current - 'A');
        ASSERT_EQ(0, change_directory((std::string("C:\\") + c.c).c_str()));
        ASSERT_EQ(0, change_directory((std::string("D:\\") + c.d).c_str()));
        set_tmp(c.tmp);
        const std::string before = directories();

        char program[PROGRAM_NAME_BYTES] = "";
        char work = enter_work_folders(c.argv0, program);
        EXPECT_EQ(c.work, work);
        if (work) {
            const char *name = strrchr(c.argv0, '\\') + 1;
            EXPECT_EQ(std::string(1, c.argv0[0]) + ":" + name, program);
        }
        EXPECT_EQ(std::string(c.c_during) + " | " + c.d_during + " | " + c.current, directories());
        leave_work_folders();
        EXPECT_EQ(before, directories());
        leave_work_folders();
        EXPECT_EQ(before, directories());
        EXPECT_EQ(std::vector<std::string>(), files());
        chmod((machine.dir() + "/D/RO").c_str(), 0755);
    }
}

// Every exit while learning works (a message that ends it, "Lack of
// memory.") puts the directories back: the printer, registered first, runs
// after the hook enter_work_folders registers.
void print_directories() {
    char c[SIM_FOLDER_BYTES], d[SIM_FOLDER_BYTES];
    drive_directory(3, c);
    drive_directory(4, d);
    fprintf(stderr, "[C:\\%s D:\\%s]", c, d);
}

TEST_F(WorkFolder, EveryExitPutsTheDirectoriesBack) {
    install("D:\\TOOLS\\ERRSTASH.COM");
    ASSERT_EQ(0, change_directory("C:\\SUB"));
    set_tmp("C:\\TEMP");
    EXPECT_EXIT(
        {
            atexit(print_directories);
            char program[PROGRAM_NAME_BYTES];
            if (enter_work_folders("D:\\TOOLS\\ERRSTASH.COM", program) == 'C') print_directories();
            exit(1);
        },
        ::testing::ExitedWithCode(1), "^\\[C:\\\\TEMP D:\\\\TOOLS\\]\\[C:\\\\SUB D:\\\\\\]$");
}

}  // namespace
