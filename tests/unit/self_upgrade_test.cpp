// Rewriting the table inside an executable file, and the clear prompt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "front/clear_command.h"
#include "sim_files.h"
#include "table/address_table.h"

namespace {

const DosVersion DOS_7_10 = 0x0A07;

// An even second: the simulated DOS keeps file times at 2-second steps.
const time_t STAMP = 981173106;  // 2001-02-03 04:05:06 UTC

// The table image as it stands in a file, with `count` entries in use.
std::string table_image(uint16_t count) {
    AddressTable t;
    memcpy(&t, &address_table, sizeof t);
    t.count = count;
    // Slots 0 to 4 keep the program's own entries whatever the count. Used slots after them get
    // values that differ, such as 0x0105 and 0x1005 in slot 5, so that a write to the wrong slot
    // shows.
    for (uint16_t i = 5; i < ADDRESS_SLOTS; ++i)
        t.slots[i] = i < count ? AddressEntry{(DosVersion)(0x0100 + i), (uint16_t)(0x1000 + i)}
                               : AddressEntry{0, 0};
    // The raw bytes are the file format these tests rely on: marker at 0, two-byte count at 4, and
    // four-byte slots from 6 on.
    return std::string((const char *)&t, sizeof t);
}

std::string marker() { return std::string(address_table.marker, 4); }

// Code ahead of the table holds a partial marker, as real code might.
std::string program_with(const std::string &table) {
    // The table starts at offset 8. A search must get past the three marker bytes before it, and
    // the bytes after the table show any write beyond its end.
    return "\xE9\x10\x02" + marker().substr(0, 3) + std::string("\0\x01", 2) + table +
           "\xB4\x4C\xCD\x21tail";
}

class SelfUpgradeTest : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/self_upgrade_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/ERRSTASH.COM";
    }
    void TearDown() override {
        chmod(path_.c_str(), 0644);
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }

    void write_file(const std::string &bytes, mode_t mode = 0644) {
        FILE *f = fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        struct timespec times[2] = {{STAMP, 0}, {STAMP, 0}};
        utimensat(AT_FDCWD, path_.c_str(), times, 0);
        chmod(path_.c_str(), mode);
    }
    std::string file_bytes() const {
        std::string bytes;
        FILE *f = fopen(path_.c_str(), "rb");
        if (!f) return "(missing)";
        for (int c; (c = fgetc(f)) != EOF;) bytes += (char)c;
        fclose(f);
        return bytes;
    }
    time_t file_time() const {
        struct stat st;
        return stat(path_.c_str(), &st) == 0 ? st.st_mtime : 0;
    }
    // Runs the update; returns its result and keeps what it printed.
    int update(bool clear, DosVersion version, uint16_t offset, uint16_t fingerprint = 0xBEEF) {
        testing::internal::CaptureStderr();
        int result = clear ? clear_table_in_file(path_.c_str())
                           : append_learnt_entry(path_.c_str(), version, offset, fingerprint);
        messages_ = testing::internal::GetCapturedStderr();
        return result;
    }

    std::string folder_, path_, messages_;
};

// The entry, then the slot that says which interpreter it belongs to.
TEST_F(SelfUpgradeTest, AppendChangesOnlyTheCountAndTwoSlots) {
    for (uint16_t count : {0, 5, 98}) {
        std::string before = program_with(table_image(count));
        write_file(before);
        EXPECT_EQ(update(false, DOS_7_10, 0x1234, 0xBEEF), 1);
        EXPECT_EQ(messages_, "");

        std::string after = before;
        size_t table = before.find(marker());
        after[table + 4] = (char)(count + 2);
        after.replace(table + 6 + count * 4, 8, std::string("\x07\x0A\x34\x12\xFF\xFE\xEF\xBE", 8));
        EXPECT_EQ(file_bytes(), after) << "count " << count;
        EXPECT_EQ(file_time(), STAMP);
    }
}

TEST_F(SelfUpgradeTest, FewerThanTwoFreeSlotsAreRefusedAndLeftAlone) {
    // With 99 one slot is free, but the entry and its fingerprint go in together or not at all.
    for (uint16_t count : {99, 100}) {
        std::string before = program_with(table_image(count));
        write_file(before);
        EXPECT_EQ(update(false, DOS_7_10, 0x1234), 0) << "count " << count;
        EXPECT_EQ(messages_, "No space to store new address to file " + path_ + "\n");
        EXPECT_EQ(file_bytes(), before);
        EXPECT_EQ(file_time(), STAMP);
    }
}

TEST_F(SelfUpgradeTest, ClearSetsOnlyTheCountToZero) {
    // A full table, which would refuse an append, can still be cleared. The old entries stay in
    // their slots; a count of 0 is what puts them out of use.
    std::string before = program_with(table_image(100));
    write_file(before);
    EXPECT_EQ(update(true, DOS_7_10, 0x1234), 1);
    EXPECT_EQ(messages_, "");
    std::string after = before;
    after[before.find(marker()) + 4] = 0;
    EXPECT_EQ(file_bytes(), after);
    EXPECT_EQ(file_time(), STAMP);
}

TEST_F(SelfUpgradeTest, OnlyTheFirstTableInTheFileChanges) {
    std::string before = program_with(table_image(5)) + table_image(5);
    write_file(before);
    EXPECT_EQ(update(false, DOS_7_10, 0x1234), 1);
    std::string after = file_bytes();
    // 406 is the size of one table: 4 + 2 + 100 * 4. The last 406 bytes are therefore the second
    // copy.
    EXPECT_EQ(after.substr(after.size() - 406), table_image(5));
}

TEST_F(SelfUpgradeTest, FailuresSayFailToUpdateAndLeaveTheFileAlone) {
    // With a count of 5 an append writes bytes 26 to 33 of the table. The last two cases end after
    // 28 and 30 bytes, so part of the new pair would fit; the comparison below shows that not even
    // that part is written.
    std::string table = table_image(5);
    const struct {
        const char *what;
        std::string bytes;
        mode_t mode;
    } cases[] = {
        {"marker removed", program_with("Psw" + table.substr(3)), 0644},
        {"read-only file", program_with(table), 0444},
        {"count cut off", "code" + marker() + "\x05", 0644},
        {"slots cut short", "code" + table.substr(0, 6 + 5 * 4 + 2), 0644},
        {"room for one slot only", "code" + table.substr(0, 6 + 6 * 4), 0644},
    };
    for (const auto &c : cases) {
        write_file(c.bytes, c.mode);
        EXPECT_EQ(update(false, DOS_7_10, 0x1234), 0) << c.what;
        EXPECT_EQ(messages_, "Fail to update file " + path_ + "\n") << c.what;
        EXPECT_EQ(file_bytes(), c.bytes) << c.what;
        EXPECT_EQ(file_time(), STAMP) << c.what;
        // Makes the file writable again after the read-only case, as the next write_file() opens
        // it for writing.
        chmod(path_.c_str(), 0644);
    }
}

// A write or a seek that fails once and then works again (Fail, then Retry,
// at a critical-error prompt; a network drive): whichever step fails, the
// update writes nothing after it and says so, and the file keeps its date.
// Its table then says what it said before, or holds the new entry whole: the
// entry's slots may stand beyond the count, which only a last step raises.
TEST_F(SelfUpgradeTest, AStepThatFailsOnceEndsTheUpdate) {
    std::string before = program_with(table_image(5));
    size_t count_at = before.find(marker()) + 4;
    std::string slots_only = before;
    slots_only.replace(count_at + 2 + 5 * 4, 8, std::string("\x07\x0A\x34\x12\xFF\xFE\xEF\xBE", 8));
    std::string appended = slots_only;
    appended[count_at] = 7;
    std::string cleared = before;
    auto table_at = [&](const std::string &bytes) {
        return ": the count and the first slots read " +
               testing::PrintToString(bytes.substr(count_at, 2 + 7 * 4));
    };
    cleared[count_at] = 0;
    const struct {
        bool clear;
        std::vector<std::string> states;  // the file after a failure; the last after success
    } cases[] = {
        {false, {before, slots_only, appended}},
        {true, {before, cleared}},
    };
    for (const auto &c : cases)
        for (SimFileCall call : {SIM_FILE_WRITE, SIM_FILE_SEEK}) {
            for (int nth = 1;; ++nth) {
                std::string what = std::string(c.clear ? "clear" : "append") +
                                   (call == SIM_FILE_WRITE ? ", write " : ", seek ") +
                                   std::to_string(nth);
                write_file(before);
                sim_fail_file_call(call, nth);
                int result = update(c.clear, DOS_7_10, 0x1234, 0xBEEF);
                bool failed = sim_file_call_failed();
                sim_fail_file_call(call, 0);
                std::string after = file_bytes();
                EXPECT_EQ(file_time(), STAMP) << what;
                EXPECT_TRUE(result == 1 || failed) << what;
                if (result == 1) {
                    // A failed call the update does not depend on (a seek
                    // back after the marker's search).
                    EXPECT_EQ(messages_, "") << what;
                    EXPECT_TRUE(after == c.states.back()) << what << table_at(after);
                } else {
                    EXPECT_EQ(messages_, "Fail to update file " + path_ + "\n") << what;
                    EXPECT_NE(std::find(c.states.begin(), c.states.end(), after), c.states.end())
                        << what << table_at(after);
                }
                if (!failed) break;
                ASSERT_LT(nth, 100) << what;
            }
        }
}

TEST_F(SelfUpgradeTest, MissingFileSaysFailToUpdate) {
    EXPECT_EQ(update(true, 0, 0), 0);
    EXPECT_EQ(messages_, "Fail to update file " + path_ + "\n");
    // A failed update must not create the file.
    EXPECT_EQ(file_bytes(), "(missing)");
}

// Standard input from a file holding `keys`, for read_key_no_echo.
class KeyboardInput {
public:
    explicit KeyboardInput(const std::string &keys) {
        char name[] = "/tmp/keys_XXXXXX";
        int fd = mkstemp(name);
        if (write(fd, keys.data(), keys.size()) != (ssize_t)keys.size()) ADD_FAILURE();
        // Duplicated descriptors share one file position, so without this the reader would start
        // at the end and find no key.
        lseek(fd, 0, SEEK_SET);
        // The name can go at once: the file itself lasts as long as a descriptor is open on it.
        unlink(name);
        saved_ = dup(0);
        dup2(fd, 0);
        close(fd);
    }
    ~KeyboardInput() {
        dup2(saved_, 0);
        close(saved_);
    }

private:
    int saved_;
};

TEST_F(SelfUpgradeTest, ClearCommandAsksAndClearsOnlyOnY) {
    const struct {
        // A string rather than a char, to tell a zero byte followed by H from no input at all.
        std::string keys;
        bool clears;
    } cases[] = {
        {"y", true}, {"Y", true}, {"n", false}, {"\x1B", false},
        {"\r", false}, {std::string("\0H", 2), false}, {"", false},
    };
    std::string before = program_with(table_image(5));
    for (const auto &c : cases) {
        write_file(before);
        // Lives for one pass of the loop, so its destructor restores standard input before the
        // next case.
        KeyboardInput keyboard(c.keys);
        testing::internal::CaptureStderr();
        clear_command(path_.c_str());
        std::string messages = testing::internal::GetCapturedStderr();

        std::string prompt = "WARNING: delete errorlevel addresses from " + path_ + "? \a";
        std::string after = before;
        if (c.clears) after[before.find(marker()) + 4] = 0;
        // The yes answer ends the line, the no answer does not. For empty keys, keys[0] is the
        // string's terminator, so both of the last two cases are labelled key 0.
        EXPECT_EQ(messages, prompt + (c.clears ? "(yes)\n" : "(no)")) << "key " << (int)c.keys[0];
        EXPECT_EQ(file_bytes(), after) << "key " << (int)c.keys[0];
        EXPECT_EQ(file_time(), STAMP);
    }
}

}  // namespace
