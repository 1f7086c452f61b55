// The argument splitter of the DOS startup (platform/dos), run on the host:
// the interpreter's rules for blanks, tabs, quotes and backslash-quote.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../platform/dos/dos_arguments.cpp"

namespace {

std::vector<std::string> split(const char *tail, int capacity = MAX_ARGUMENTS) {
    char texts[2 * 128];
    char *arguments[MAX_ARGUMENTS + 1];
    int count = split_command_tail(tail, (uint16_t)strlen(tail), texts, arguments, capacity);
    return std::vector<std::string>(arguments + 1, arguments + count);
}

struct SplitCase {
    const char *tail;
    std::vector<std::string> expected;
};

TEST(DosArguments, SplitsAsTheInterpreterDoes) {
    const SplitCase cases[] = {
        {"", {}},
        {" \t ", {}},
        {" /q", {"/q"}},
        {"  /q \t X  ", {"/q", "X"}},
        {" \"/<>qnt7\" B A", {"/<>qnt7", "B", "A"}},
        {" \"a b\"", {"a b"}},
        {" d\"e\"f", {"d", "e", "f"}},      // a quote ends the argument
        {" \"\" x", {"x"}},                 // an empty pair gives nothing
        {" a\\\"b", {"a\"b"}},              // backslash-quote is a quote
        {" \"a\\\"b\"", {"a\"b"}},
        {" a\\b", {"a\\b"}},                // a lone backslash stays
        {" \"open to the end", {"open to the end"}},
        {" /q\rjunk after the end", {"/q"}},
    };
    for (const SplitCase &c : cases) EXPECT_EQ(split(c.tail), c.expected) << "tail [" << c.tail << "]";
}

TEST(DosArguments, StopsAtCapacity) {
    EXPECT_EQ(split(" a b c d", 3), (std::vector<std::string>{"a", "b"}));
}

TEST(DosArguments, LongestTailFitsItsBuffer) {
    // A full 127-byte tail of one-letter arguments, each with its zero.
    std::string tail;
    for (int i = 0; i < 63; i++) tail += " x";
    tail += "y";
    std::vector<std::string> got = split(tail.c_str());
    ASSERT_EQ(got.size(), 63u);
    EXPECT_EQ(got.back(), "xy");
}

}  // namespace
