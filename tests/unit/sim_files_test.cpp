#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "sim_files.h"
#include "sim_libc.h"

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

TEST(SimFiles, RemovingTheNulDeviceIsRefused) {
    EXPECT_EQ(-1, sim_remove("NUL"));
    struct stat st;
    EXPECT_EQ(0, stat("/dev/null", &st));
}

}  // namespace
