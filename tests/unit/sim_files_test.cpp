#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "services/dos_services.h"
#include "sim_files.h"
#include "sim_libc.h"
#include "sim_machine.h"
#include "sim_run.h"

namespace {

struct PathCase {
    const char *dos_path;
    const char *host_path;
};

TEST(SimFiles, DosPathsLandInTheSandboxInUpperCase) {
    sim_set_root("/sandbox");
    const PathCase cases[] = {
        {"C:\\ERRSTASH.COM", "/sandbox/ERRSTASH.COM"},
        {"\\tmp\\@a0.$$$", "/sandbox/TMP/@A0.$$$"},
        {"dir\\file", "/sandbox/DIR/FILE"},
        {"NUL", "/dev/null"},
        {"C:\\DOS\\nul", "/dev/null"},
    };
    for (const PathCase &c : cases) {
        char host[256];
        ASSERT_TRUE(sim_host_path(c.dos_path, host, sizeof host)) << c.dos_path;
        EXPECT_STREQ(c.host_path, host) << c.dos_path;
    }
    // Characters DOS takes in no name, as a line cut at quoted < > leaves
    // them in one.
    for (const char *dos_path : {"QNX85\"", "\\@B0.$$$ \"", "A<B", "A>B", "A|B"}) {
        char host[256];
        EXPECT_FALSE(sim_host_path(dos_path, host, sizeof host)) << dos_path;
    }
    sim_set_root(nullptr);
}

// Drives C: and D: (D/ beside C/), each with a current directory, and one
// current drive, as DOS keeps them for every program at once.
class SimDrives : public ::testing::Test {
protected:
    void SetUp() override {
        sim_attach_private();
        for (const char *folder : {"C/SUB/DEEP", "C/TEMP", "D/TOOLS"})
            std::filesystem::create_directories(machine.dir() + "/" + folder);
        sim_set_root((machine.dir() + "/C").c_str());
    }
    void TearDown() override { sim_set_root(nullptr); }
    std::string host(const char *dos_path) {
        char path[4096];
        return sim_host_path(dos_path, path, sizeof path) ? std::string(path).substr(machine.dir().size())
                                                          : "(none)";
    }
    std::string directory(int drive) {
        char folder[SIM_FOLDER_BYTES] = "(unchanged)";
        return drive_directory(drive, folder) == 0 ? folder : "(no drive)";
    }
    SimMachineFolder machine;
};

TEST_F(SimDrives, PathsCompleteFromTheCurrentDriveAndItsDirectory) {
    EXPECT_EQ(2, current_drive());
    EXPECT_EQ(0, change_directory("C:\\SUB"));
    EXPECT_EQ(0, change_directory("d:tools"));  // from D:'s root, its current directory
    const PathCase cases[] = {
        {"X.COM", "/C/SUB/X.COM"},          {"C:X.COM", "/C/SUB/X.COM"},
        {"\\X.COM", "/C/X.COM"},             {"C:\\SUB\\DEEP\\x.com", "/C/SUB/DEEP/X.COM"},
        {"DEEP\\..\\.\\X.COM", "/C/SUB/X.COM"}, {"D:X.COM", "/D/TOOLS/X.COM"},
        {"D:\\X.COM", "/D/X.COM"},          {"d:..\\X.COM", "/D/X.COM"},
        {"C:\\", "/C"},                     {"Q:\\X.COM", "(none)"},
    };
    for (const PathCase &c : cases) EXPECT_EQ(c.host_path, host(c.dos_path)) << c.dos_path;
    sim_machine()->settings.current_drive = 3;
    EXPECT_EQ("/D/TOOLS/X.COM", host("X.COM"));
    EXPECT_EQ("/C/SUB/X.COM", host("C:X.COM"));
    char full[64];
    ASSERT_TRUE(sim_full_path("..\\a.bat", full, sizeof full));
    EXPECT_STREQ("D:\\A.BAT", full);
}

// Functions 19h, 47h and 3Bh: a drive's directory as 47h gives it (no drive,
// no leading backslash), 3Bh refusing a folder that is missing or is a file,
// and a drive that does not exist.
TEST_F(SimDrives, DirectoriesAreKeptPerDrive) {
    EXPECT_EQ("", directory(3));
    EXPECT_EQ(0, change_directory("\\SUB\\DEEP"));
    EXPECT_EQ(0, change_directory("D:\\TOOLS"));
    EXPECT_EQ("SUB\\DEEP", directory(3));
    EXPECT_EQ("SUB\\DEEP", directory(0));  // the current drive
    EXPECT_EQ("TOOLS", directory(4));
    EXPECT_EQ(0, change_directory("C:..\\..\\TEMP"));
    EXPECT_EQ("TEMP", directory(3));
    write_host_file(machine.dir() + "/C/TEMP/FILE", "x");
    for (const char *refused : {"C:\\NOPE", "FILE", "Q:\\", "C:\\TEMP\\NOPE\\X"})
        EXPECT_EQ(-1, change_directory(refused)) << refused;
    EXPECT_EQ("TEMP", directory(3));
    EXPECT_EQ("(no drive)", directory(5));
    EXPECT_EQ("(no drive)", directory(17));
}

// Function 43h on a name in a missing folder: 3 as DOS answers, 2 as DOSBox
// 0.74 does; a missing drive is 3 for both. A folder whose write bit is off
// takes no new file (read-only media) and keeps its old ones writable.
TEST_F(SimDrives, MissingFoldersAndReadOnlyFolders) {
    uint16_t attributes = 0;
    EXPECT_EQ(0, file_attributes("C:\\TEMP", &attributes));
    EXPECT_EQ(0x10, attributes);
    EXPECT_EQ(2, file_attributes("C:\\TEMP\\@A0.$$$", &attributes));
    EXPECT_EQ(3, file_attributes("C:\\NOPE\\@A0.$$$", &attributes));
    sim_machine()->settings.missing_folder_as_file = 1;
    EXPECT_EQ(2, file_attributes("C:\\NOPE\\@A0.$$$", &attributes));
    EXPECT_EQ(3, file_attributes("Q:\\@A0.$$$", &attributes));

    write_host_file(machine.dir() + "/D/TOOLS/OLD", "x");
    chmod((machine.dir() + "/D/TOOLS").c_str(), 0555);
    EXPECT_EQ(nullptr, sim_fopen("D:\\TOOLS\\NEW", "wb"));
    FILE *old = sim_fopen("D:\\TOOLS\\OLD", "r+b");
    EXPECT_NE(nullptr, old);
    if (old) fclose(old);
    chmod((machine.dir() + "/D/TOOLS").c_str(), 0755);
}

TEST(SimFiles, RemovingTheNulDeviceIsRefused) {
    EXPECT_EQ(-1, sim_remove("NUL"));
    struct stat st;
    EXPECT_EQ(0, stat("/dev/null", &st));
}

}  // namespace
