/*
 * Pins down how find_in_stream() searches a stream for a run of bytes. It starts at the current
 * position and returns the offset just past the match, counted from the start of the file, or -1;
 * either way the position is put back. The fixture gives each test an empty temporary file. A test
 * writes its bytes and then moves the position, because writing leaves it at the end.
 */
#include <stdio.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/search.h"

namespace {

class FindInStream : public ::testing::Test {
protected:
    void SetUp() override {
        stream = tmpfile();
        ASSERT_NE(nullptr, stream);
    }
    void TearDown() override { fclose(stream); }
    void write(const std::string &bytes) {
        fwrite(bytes.data(), 1, bytes.size(), stream);
        fflush(stream);
    }
    FILE *stream = nullptr;
};

TEST_F(FindInStream, NeedleAtTheEndGivesTheFileSizeAndRestoresThePosition) {
    write("abcdPsWd");
    rewind(stream);
    EXPECT_EQ(8, find_in_stream(stream, (const uint8_t *)"PsWd", 4));
    EXPECT_EQ(0, ftell(stream));
}

TEST_F(FindInStream, SearchesFromTheCurrentPosition) {
    write("xxPsWdyyPsWdzz");
    // Position 3 is inside the first match, so the one at 8 is found: 8 + 4 = 12.
    fseek(stream, 3, SEEK_SET);
    EXPECT_EQ(12, find_in_stream(stream, (const uint8_t *)"PsWd", 4));
    EXPECT_EQ(3, ftell(stream));
}

TEST_F(FindInStream, NoMatchGivesMinusOneAndRestoresThePosition) {
    write("xxPsW");
    fseek(stream, 1, SEEK_SET);
    EXPECT_EQ(-1, find_in_stream(stream, (const uint8_t *)"PsWd", 4));
    EXPECT_EQ(1, ftell(stream));
    EXPECT_EQ(-1, find_in_stream(nullptr, (const uint8_t *)"PsWd", 4));
}

struct MatchCase {
    std::string haystack;
    std::string needle;
    int expected;  // index of the match, or -1
};

// In ABABAC the attempt from index 0 fails at index 3, when the A at 2 that starts the real match
// is already used up; hence -1, not 2.
const MatchCase MATCH_CASES[] = {
    {std::string("A=1\0B=2\0\0", 9), std::string("\0\0", 2), 7},
    {"xxPsWd", "PsWd", 2},
    {"PsWd", "PsWd", 0},
    {"ABAB", "AB", 0},
    {"AAB", "AB", 1},  // a mismatch that starts the next match
    {"PsW", "PsWd", -1},
    {"AB", "ABC", -1},  // needle longer than the haystack
    {"AAAB", "AAB", -1},  // one forward pass: the match inside a failed one is missed
    {"ABABAC", "ABAC", -1},
    {"abc", "", -1},
    {"", "a", -1},
};

TEST_F(FindInStream, FindsTheFirstMatchOfOneForwardPass) {
    for (const MatchCase &c : MATCH_CASES) {
        SCOPED_TRACE("haystack " + c.haystack + ", needle " + c.needle);
        // The cases share one file, and a shorter haystack would otherwise keep the tail of a
        // longer one.
        ASSERT_EQ(0, ftruncate(fileno(stream), 0));
        rewind(stream);
        write(c.haystack);
        rewind(stream);
        // The table gives where a match starts, the function where it ends: 7 with a needle of 2
        // becomes 9.
        int32_t expected = c.expected < 0 ? -1 : (int32_t)(c.expected + c.needle.size());
        EXPECT_EQ(expected, find_in_stream(stream, (const uint8_t *)c.needle.data(),
                                           (uint16_t)c.needle.size()));
        EXPECT_EQ(0, ftell(stream));
    }
}

}  // namespace
