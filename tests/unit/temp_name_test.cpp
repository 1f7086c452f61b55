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

// A simulated drive in a scratch folder, holding the directory SUB, and a
// program whose environment block holds `environment`.
class TempName : public ::testing::Test {
protected:
    void SetUp() override {
        drive = folder.dir() + "/C";
        std::filesystem::create_directories(drive + "/SUB");
        sim_set_root(drive.c_str());
        fixture = make_shell(0x0005, std::string(2, '\0'), 1);
    }
    void TearDown() override { sim_set_root(nullptr); }
    void set_environment(const std::string &strings) {
        std::string contents = strings + std::string(2, '\0');
        Segment env = sim_make_environment(4, (const uint8_t *)contents.data(),
                                           (uint16_t)contents.size(), fixture.program);
        *sim_address(fixture.program, 0x2C) = (uint8_t)env;
        *sim_address(fixture.program, 0x2D) = (uint8_t)(env >> 8);
    }
    void create(const char *name) { write_host_file(drive + "/" + name, "x"); }
    // The name, or "(null)".
    std::string name(const char *dir, const char *prefix, const char *extension = ".$$$") {
        char *made = make_temp_name(dir, prefix, extension);
        std::string result = made ? made : "(null)";
        free(made);
        return result;
    }

    SimMachineFolder folder;
    std::string drive;
    ShellFixture fixture;
};

TEST_F(TempName, SeparatorOnlyWhereTheDirectoryNeedsOne) {
    struct Case {
        const char *dir, *expected;
    } cases[] = {
        {"\\", "\\@A0.$$$"},     {"", "@A0.$$$"},         {"SUB", "SUB\\@A0.$$$"},
        {"SUB\\", "SUB\\@A0.$$$"}, {"SUB/", "SUB/@A0.$$$"}, {"C:", "C:@A0.$$$"},
        {"C:\\SUB", "C:\\SUB\\@A0.$$$"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, name(c.dir, "@A")) << c.dir;
}

TEST_F(TempName, TakesTheFirstFreeNumber) {
    create("@A0.$$$");
    create("@A1.$$$");
    create("@A3.$$$");
    EXPECT_EQ("\\@A2.$$$", name("\\", "@A"));
    EXPECT_EQ("\\@B0.$$$", name("\\", "@B"));
    // The extension is part of the name whose existence is tested.
    create("$C0.BAT");
    EXPECT_EQ("\\$C1.BAT", name("\\", "$C", ".BAT"));
    EXPECT_EQ("\\$C0.$$$", name("\\", "$C"));
}

TEST_F(TempName, TmpComesFirstAndFallsBackWhenItsDirectoryIsMissing) {
    set_environment("TMP=C:\\SUB");
    EXPECT_EQ("C:\\SUB\\@A0.$$$", name("\\", "@A"));
    set_environment(std::string("PATH=X\0TMP=\\NOWHERE", 19));
    EXPECT_EQ("\\@A0.$$$", name("\\", "@A"));
    EXPECT_EQ("@A0.$$$", name("\\NOWHERE", "@A"));  // the current directory last
}

TEST_F(TempName, PrefixOfAtMostFiveCharactersWithoutAPeriod) {
    EXPECT_EQ("\\ABCDE0.$$$", name("\\", "ABCDE"));
    EXPECT_EQ("(null)", name("\\", "ABCDEF"));
    EXPECT_EQ("(null)", name("\\", "A.B"));
}

TEST_F(TempName, NoNameWhenNoDirectoryCanBeSearched) {
    sim_set_root((drive + "/missing").c_str());
    EXPECT_EQ("(null)", name("\\", "@A"));
}

}  // namespace
