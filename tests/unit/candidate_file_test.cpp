#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "learn/learning.h"
#include "machine_fixture.h"
#include "sim_files.h"
#include "sim_machine.h"
#include "sim_run.h"

namespace {

// The explicit length keeps zero bytes, at which a string built from the bare literal would stop;
// the macro takes off the literal's own terminator.
std::string bytes(const char *text, size_t length) { return std::string(text, length); }
#define B(literal) bytes(literal, sizeof literal - 1)

bool exists(const std::string &path) { return std::filesystem::exists(path); }

// Entries in the folder, the files and the folders.
long files_in(const std::string &dir) {
    // A default-constructed iterator marks the end. Subfolders count as one entry each and are not
    // entered.
    return std::distance(std::filesystem::directory_iterator(dir),
                         std::filesystem::directory_iterator());
}

// Files with fewer bytes than asked fail to write, as on a full disk.
void limit_file_size(rlim_t bytes) {
    // Without this the signal sent at the limit would end the process before the write could
    // return an error. The limit lasts for the rest of the process, so call this only in the child
    // process of an exit test.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// A shell segment of zeros but for its PSP header, and a scratch folder.
class CandidateFiles : public ::testing::Test {
protected:
    // The image describes one particular shell, so it is taken after the shell is made; a test
    // that builds another shell needs an image of its own.
    void SetUp() override {
        sim_set_root(nullptr);
        shell = make_shell(0x0005, B("\0\0"), 1).shell;
        conventional_image(shell, &image);
    }
    std::string path(const char *name) { return folder.dir() + "/" + name; }
    void set(uint16_t offset, uint8_t value) { *sim_address(shell, offset) = value; }

    // The test framework constructs a new fixture for each test, so no file is carried over from
    // one test to the next.
    SimMachineFolder folder;
    Segment shell = 0;
    ShellImage image;
};

// 600 is 0258h and so stands in the file as 58 02. FFFFh is the last offset a 16-bit counter can
// hold, so the scan must take it in and still come to an end.
TEST_F(CandidateFiles, ScanWritesEveryMatchingOffsetInAscendingOrder) {
    set(600, 0x77);
    set(0x105, 0x77);
    set(0xFFFF, 0x77);
    // The 1 reports success, not the number of matches, which is three here.
    EXPECT_EQ(1, scan_candidates(&image, 0x77, path("A").c_str()));
    EXPECT_EQ(B("\x05\x01\x58\x02\xFF\xFF"), read_host_file(path("A")));
}

// DOS and the parent program write into the PSP (offsets 0 to FFh), the
// command tail handed over among it.
TEST_F(CandidateFiles, ScanLeavesOutThePsp) {
    // Of the six offsets only 100h lies past the PSP, so a single record, 00 01, is expected.
    for (uint16_t offset : {0x00, 0x01, 0x80, 0xF8, 0xFF, 0x100}) set(offset, 0x77);
    EXPECT_EQ(1, scan_candidates(&image, 0x77, path("A").c_str()));
    EXPECT_EQ(B("\x00\x01"), read_host_file(path("A")));
}

// Beyond the interpreter's block lie the programs it runs, the scanning copy
// among them.
TEST_F(CandidateFiles, ScanStaysInsideTheShellsMemoryBlock) {
    ShellFixture f = make_shell(0x0005, B("\0\0"), 1);
    sim_free(f.shell);
    Segment small = sim_make_psp(0x40, 0, 0);  // 1 KiB
    *sim_address(small, 0x3FF) = 0x77;
    *sim_address(small, 0x400) = 0x77;
    *sim_address(small, 0x9000) = 0x77;
    // 40h paragraphs of 16 bytes make 400h bytes, so 3FFh is the last offset inside and 400h the
    // first outside. The fixture's image belongs to the other shell and would not show this bound.
    ShellImage small_image;
    conventional_image(small, &small_image);
    EXPECT_EQ(1, scan_candidates(&small_image, 0x77, path("A").c_str()));
    EXPECT_EQ(B("\xFF\x03"), read_host_file(path("A")));
}

TEST_F(CandidateFiles, ScanReportsAnOutputThatCannotBeCreated) {
    // The folder "missing" is never made, so creating a file in it fails.
    std::string out = path("missing/A");
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, scan_candidates(&image, 0x77, out.c_str()));
    EXPECT_EQ("Fail to write file " + out + "\n", testing::internal::GetCapturedStderr());
}

// A partial file could count as one wrong candidate; it must not survive.
TEST_F(CandidateFiles, ScanThatCannotWriteEverythingLeavesNoFile) {
    std::string out = path("A");
    // The statement runs in a child process, which keeps the size limit away from the other tests.
    // Its exit code is 0 only if the scan returned 0 and the file is gone, and the pattern allows
    // no error output besides the one message.
    EXPECT_EXIT(
        {
            limit_file_size(1000);  // the zeros of the segment need 131,060 bytes
            int result = scan_candidates(&image, 0, out.c_str());
            exit(result == 0 && !exists(out) ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "^Fail to write file " + out + "\n$");
}

// A write that fails once, whichever it is (Fail at a critical error, then
// Retry; a network drive), while the writes after it go through: the
// runtime's stream, which the simulated one plays, loses what that write
// held and fails for good. The scan and the filter, a thousand records and
// so several writes each, then leave no file and say so; the lone record of
// a hint's proof says it failed. Once no write fails, the file is whole.
TEST_F(CandidateFiles, AWriteThatFailsOnceLeavesNoFile) {
    std::string records;
    for (uint16_t offset = 0x0200; offset < 0x0200 + 1000; ++offset) {
        set(offset, 0x77);
        records += std::string{(char)offset, (char)(offset >> 8)};
    }
    write_host_file(path("IN"), records);
    const std::string out = path("OUT");
    for (bool filter : {false, true}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (filter ? "filter" : "scan") << ", write " << nth);
            sim_fail_file_call(SIM_FILE_WRITE, nth);
            testing::internal::CaptureStderr();
            int result = filter ? filter_candidates(&image, 0x77, path("IN").c_str(), out.c_str())
                                : scan_candidates(&image, 0x77, out.c_str());
            std::string messages = testing::internal::GetCapturedStderr();
            bool failed = sim_file_call_failed();
            sim_fail_file_call(SIM_FILE_WRITE, 0);
            if (!failed) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(read_host_file(out), records);
                EXPECT_EQ(messages, "");
                EXPECT_GT(nth, 4) << "a thousand records take several writes";
                break;
            }
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(exists(out));
            EXPECT_EQ(messages, "Fail to write file " + out + "\n");
            ASSERT_LT(nth, 100);
        }
    }
    sim_fail_file_call(SIM_FILE_WRITE, 1);
    EXPECT_FALSE(write_lone_record(out.c_str(), 0x0123));
    EXPECT_TRUE(sim_file_call_failed());
    sim_fail_file_call(SIM_FILE_WRITE, 0);
}

// Bytes a driver would not give are no zeros: a scan or a filter that meets
// one leaves no file, so that the learning run sees its copies failed rather
// than candidates missing.
TEST_F(CandidateFiles, AReadTheDriverRefusesLeavesNoFile) {
    SimSettings &s = sim_machine()->settings;
    s.xms_installed = 1;
    ShellImage swapped = {};
    swapped.shell = shell;
    swapped.xms_handle = sim_xms_allocate(0x8000);
    swapped.length = 0x8000;
    sim_xms_block(swapped.xms_handle)[0x2000] = 0x77;
    write_host_file(path("A"), B("\x00\x20\x10\x20"));
    for (bool scan : {true, false}) {
        SCOPED_TRACE(scan ? "scan" : "filter");
        s.xms_reads = 0;
        s.moves_before_refusal = 1;  // the second read and later
        std::string out = path("B");
        testing::internal::CaptureStderr();
        if (scan)
            EXPECT_EQ(0, scan_candidates(&swapped, 0x77, out.c_str()));
        else
            EXPECT_EQ(0, filter_candidates(&swapped, 0x77, path("A").c_str(), out.c_str()));
        EXPECT_EQ("Unable to read errorlevel\n", testing::internal::GetCapturedStderr());
        EXPECT_FALSE(exists(out));
    }
}

// result is drawn from the input records, not from those kept: a lone 0BEBh is returned although
// its byte no longer matches and the output is empty. Callers therefore have to look at the output
// too.
struct FilterCase {
    const char *what;
    std::string input;
    uint16_t result;
    std::string output;
    bool corrupted;
};

// The shell holds 0x77 at 5, 600, 0BEAh and FF05h.
const FilterCase FILTER_CASES[] = {
    {"empty input", "", 1, "", false},
    {"one matching record", B("\xEA\x0B"), 0x0BEA, B("\xEA\x0B"), false},
    {"one record that no longer matches", B("\xEB\x0B"), 0x0BEB, "", false},
    {"the lone offset 1 reads as unresolved", B("\x01\x00"), 1, "", false},
    {"order kept, misses dropped", B("\x58\x02\x06\x00\x05\x00"), 1, B("\x58\x02\x05\x00"),
     false},
    {"a cut record gets high byte FFh", B("\x05\x00\x05"), 1, B("\x05\x00\x05\xFF"), true},
    {"a lone byte is one record", B("\x05"), 0xFF05, B("\x05\xFF"), true},
};

// Offset 5 is kept although it lies in the PSP: the scan leaves that range out, the filter does
// not. In the cut input 05 00 05 the last record is completed to FF05h, which holds 77h here and
// so is kept as well.
TEST_F(CandidateFiles, FilterKeepsTheRecordsThatStillMatch) {
    for (uint16_t offset : {5, 600, 0x0BEA, 0xFF05}) set(offset, 0x77);
    for (const FilterCase &c : FILTER_CASES) {
        SCOPED_TRACE(c.what);
        write_host_file(path("A"), c.input);
        std::string in = path("A"), out = path("B");
        testing::internal::CaptureStderr();
        // The rows share one output file, so each call must empty it first; otherwise the record
        // kept in the second row would still be there in the third.
        EXPECT_EQ(c.result, filter_candidates(&image, 0x77, in.c_str(), out.c_str()));
        EXPECT_EQ(c.corrupted ? "File " + in + " corrupted\n" : "",
                  testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.output, read_host_file(out));
    }
}

// The count reads the file alone and writes nothing.
TEST_F(CandidateFiles, CountComesFromTheFileAlone) {
    struct Case {
        const char *what;
        std::string input;
        int records;
        uint16_t last;
        bool corrupted;
    } cases[] = {
        {"empty input", "", 0, 0, false},
        {"the lone offset", B("\x06\x00"), 1, 6, false},
        {"the lone offset 1", B("\x01\x00"), 1, 1, false},
        {"two records", B("\x05\x00\x06\x00"), 2, 6, false},
        {"three records count as two", B("\x05\x00\x06\x00\x07\x00"), 2, 7, false},
        {"a lone byte is one record", B("\x05"), 1, 0xFF05, true},
        {"a cut record is the last", B("\x05\x00\x05"), 2, 0xFF05, true},
    };
    std::string in = path("A");
    write_host_file(in, "");
    long files_before = files_in(folder.dir());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_host_file(in, c.input);
        uint16_t last = 99;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.records, candidates_in(in.c_str(), &last));
        EXPECT_EQ(c.corrupted ? "File " + in + " corrupted\n" : "",
                  testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.last, last);
        EXPECT_EQ(c.input, read_host_file(in));
    }
    EXPECT_EQ(files_before, files_in(folder.dir()));

    std::string missing = path("missing");
    testing::internal::CaptureStderr();
    uint16_t last;
    EXPECT_EQ(-1, candidates_in(missing.c_str(), &last));
    EXPECT_EQ("Fail to read file " + missing + "\n", testing::internal::GetCapturedStderr());
}

// With both paths bad only the input is reported, so its failure is tested first.
TEST_F(CandidateFiles, FilterReportsFilesThatCannotBeOpened) {
    std::string missing = path("missing"), bad_out = path("no/B"), out = path("B");
    write_host_file(path("A"), B("\x05\x00"));
    struct Case {
        std::string in, out, message;
    } cases[] = {
        {missing, out, "Fail to read file " + missing + "\n"},
        {missing, bad_out, "Fail to read file " + missing + "\n"},  // the only message
        {path("A"), bad_out, "Fail to write file " + bad_out + "\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, filter_candidates(&image, 0x77, c.in.c_str(), c.out.c_str()));
        EXPECT_EQ(c.message, testing::internal::GetCapturedStderr());
    }
    // Both were opened before either was tested.
    EXPECT_TRUE(exists(out));
    // Only the first row names this file, so it was created, empty, although that row's input was
    // missing.
    EXPECT_EQ("", read_host_file(out));
}

TEST_F(CandidateFiles, FilterThatCannotWriteEverythingLeavesNoFile) {
    set(5, 0x77);
    // All 1000 records match and would fill 2000 bytes, far above the limit of 100. The input is
    // written before the limit is set, in the parent process.
    std::string records;
    for (int i = 0; i < 1000; ++i) records += B("\x05\x00");
    write_host_file(path("A"), records);
    std::string in = path("A"), out = path("B");
    EXPECT_EXIT(
        {
            limit_file_size(100);
            uint16_t result = filter_candidates(&image, 0x77, in.c_str(), out.c_str());
            exit(result == 0 && !exists(out) ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "^Fail to write file " + out + "\n$");
}

}  // namespace
