#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "sim_machine.h"
#include "support/search.h"

namespace {

struct MatchCase {
    std::string haystack;
    std::string needle;
    int expected;  // index of the match, or -1
};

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
    {"A=1\0MY_ERR_LEVEL=5\0ERR_LEVEL=3\0\0", "ERR_LEVEL=", -1},  // cut at the first zero
};

TEST(FindBytes, NearAndFarMemoryGiveTheSameMatches) {
    make_shell(0x0005, std::string(2, '\0'), 1);
    Segment segment = sim_allocate(0x100, 0);
    for (const MatchCase &c : MATCH_CASES) {
        SCOPED_TRACE("haystack " + c.haystack + ", needle " + c.needle);
        const uint8_t *haystack = (const uint8_t *)c.haystack.data();
        const uint8_t *needle = (const uint8_t *)c.needle.data();
        const uint8_t *near = find_bytes(haystack, (uint16_t)c.haystack.size(), needle,
                                         (uint16_t)c.needle.size());
        EXPECT_EQ(c.expected < 0 ? nullptr : haystack + c.expected, near);

        const uint16_t base = 0x40;
        memcpy(sim_address(segment, base), c.haystack.data(), c.haystack.size());
        FarAddress far = find_bytes(FarAddress{segment, base}, (uint16_t)c.haystack.size(),
                                    needle, (uint16_t)c.needle.size());
        if (c.expected < 0) {
            EXPECT_TRUE(is_null(far));
        } else {
            EXPECT_EQ(segment, far.segment);
            EXPECT_EQ(base + c.expected, far.offset);
        }
    }
}

TEST(FindBytes, FarSearchWrapsInsideItsSegment) {
    make_shell(0x0005, std::string(2, '\0'), 1);
    Segment segment = sim_allocate(0x1000, 0);
    *sim_address(segment, 0xFFFE) = 'x';
    *sim_address(segment, 0xFFFF) = 'P';
    *sim_address(segment, 0x0000) = 's';
    *sim_address(segment, 0x0001) = 'W';
    FarAddress found = find_bytes(FarAddress{segment, 0xFFFE}, 4, (const uint8_t *)"PsW", 3);
    EXPECT_EQ(segment, found.segment);
    EXPECT_EQ(0xFFFF, found.offset);
}

TEST(FindEndOf, GivesTheIndexJustPastTheFirstOccurrence) {
    struct Case {
        const char *text;
        const char *part;
        uint16_t expected;
    } cases[] = {
        {"A=1", "=", 2},
        {"A=1=2", "=", 2},
        {"ERR_LEVEL=3", "ERR_LEVEL=", 10},
        {"ABC", "X", 0},
        {"", "=", 0},
        {"A=1", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, find_end_of(c.text, c.part)) << c.text << " / " << c.part;
}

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

TEST(CopyAndPad, ZeroLengthStillWritesThePadding) {
    uint8_t destination[3] = {'a', 'b', 'c'};
    copy_and_pad((const uint8_t *)"xyz", destination, 0, 1);
    EXPECT_EQ(std::string("\0bc", 3), std::string((const char *)destination, 3));
}

TEST(CopyAndPad, MovesOntoALowerOverlappingAddress) {
    uint8_t bytes[7] = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};
    copy_and_pad(bytes + 2, bytes, 4, 1);
    EXPECT_EQ(std::string("CDEF\0FG", 7), std::string((const char *)bytes, 7));

    make_shell(0x0005, std::string(2, '\0'), 1);
    Segment segment = sim_allocate(1, 0);
    memcpy(sim_address(segment, 0), "ABCDEFG", 7);
    copy_and_pad(FarAddress{segment, 2}, FarAddress{segment, 0}, 4, 0);
    EXPECT_EQ("CDEFEFG", block_bytes(segment, 7));
}

TEST(CopyAndPad, WritesNearBytesIntoFarMemory) {
    make_shell(0x0005, std::string(2, '\0'), 1);
    Segment segment = sim_allocate(1, 0);
    memset(sim_address(segment, 0), '#', 16);
    copy_and_pad((const uint8_t *)"A=1", FarAddress{segment, 1}, 3, 2);
    EXPECT_EQ(std::string("#A=1\0\0#", 7), block_bytes(segment, 7));
}

}  // namespace
