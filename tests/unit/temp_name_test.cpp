// free_name: the first free temporary name in the current directory of a
// drive, named with the drive alone ("C:@A0.$$$"), as learning's command
// lines name every file.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "learn/learning.h"
#include "machine_fixture.h"
#include "sim_files.h"
#include "sim_machine.h"
#include "sim_run.h"

namespace {

// Drive C: holding the directory SUB, its current directory.
class TempName : public ::testing::Test {
protected:
    void SetUp() override {
        drive = folder.dir() + "/C";
        std::filesystem::create_directories(drive + "/SUB");
        sim_set_root(drive.c_str());
        make_shell(0x0005, std::string(2, '\0'), 1);
        ASSERT_EQ(0, change_directory("C:\\SUB"));
    }
    void TearDown() override { sim_set_root(nullptr); }
    void create(const char *name) { write_host_file(drive + "/SUB/" + name, "x"); }
    // The name, or "(null)".
    std::string name(char in, const char *prefix, const char *extension = ".$$$") {
        char *made = free_name(in, prefix, extension);
        std::string result = made ? made : "(null)";
        free(made);
        return result;
    }

    SimMachineFolder folder;
    std::string drive;
};

TEST_F(TempName, TakesTheFirstFreeNumberInTheDrivesCurrentDirectory) {
    write_host_file(drive + "/@A0.$$$", "x");  // the root's do not count
    EXPECT_EQ("C:@A0.$$$", name('C', "@A"));
    create("@A0.$$$");
    create("@A1.$$$");
    create("@A3.$$$");
    EXPECT_EQ("C:@A2.$$$", name('C', "@A"));
    EXPECT_EQ("C:@B0.$$$", name('C', "@B"));
    // The extension is part of the name whose existence is tested.
    create("$C0.BAT");
    EXPECT_EQ("C:$C1.BAT", name('C', "$C", ".BAT"));
    EXPECT_EQ("C:$C0.$$$", name('C', "$C"));
}

TEST_F(TempName, PrefixOfAtMostFiveCharactersWithoutAPeriod) {
    EXPECT_EQ("C:ABCDE0.$$$", name('C', "ABCDE"));
    EXPECT_EQ("(null)", name('C', "ABCDEF"));
    EXPECT_EQ("(null)", name('C', "A.B"));
}

TEST_F(TempName, NoNameWhenNoDirectoryCanBeSearched) {
    EXPECT_EQ("(null)", name('Q', "@A"));
    sim_set_root((drive + "/missing").c_str());
    EXPECT_EQ("(null)", name('C', "@A"));
}

}  // namespace
