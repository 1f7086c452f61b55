// The simulated C runtime's argv splitting, one row per rule.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "argument_splitter.h"

// The copies returned outlive the local buffer that the argument pointers lead into. max must not
// exceed 16, the size of the pointer array, and the # filling makes a missing terminator show up
// as extra characters.
static std::vector<std::string> split(const std::string &tail, int max = 16) {
    std::vector<char> buffer(2 * tail.size() + 1, '#');
    char *arguments[16];
    int n = split_arguments(tail.data(), tail.size(), buffer.data(), arguments, max);
    return std::vector<std::string>(arguments, arguments + n);
}

struct SplitCase {
    const char *tail;
    std::vector<std::string> expected;
};

// A quote ends the argument before it as well as its own, so ab"cd"ef gives three arguments. An
// empty pair gives none, a quoted blank is kept, and a carriage return ends the tail.
TEST(ArgumentSplitter, FollowsTheInterpretersRules) {
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {" /q,RESULT", {"/q,RESULT"}},
        {"a  \t b", {"a", "b"}},
        {"\"a b\"\tc", {"a b", "c"}},
        {" \"/<>qnx145\" ", {"/<>qnx145"}},
        {"\"/<>qnt7\" \\@B0.$$$ \\@A0.$$$", {"/<>qnt7", "\\@B0.$$$", "\\@A0.$$$"}},
        {"ab\"cd\"ef", {"ab", "cd", "ef"}},
        {"a\"b\"c\"d", {"a", "b", "c", "d"}},
        {"\"\"", {}},
        {"a \"\" b", {"a", "b"}},
        {"\" \"", {" "}},
        {"\\\"x\\\"", {"\"x\""}},
        {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
        {"a\\b \\\\\"", {"a\\b", "\\\""}},
        {"\"open to the end", {"open to the end"}},
        {"tail\r ignored", {"tail"}},
        {"\"|<>\"", {"|<>"}},
    };
    for (const SplitCase &c : cases) EXPECT_EQ(split(c.tail), c.expected) << "tail: " << c.tail;
}

TEST(ArgumentSplitter, DropsArgumentsBeyondTheRoom) {
    EXPECT_EQ(split("a b c d", 2), (std::vector<std::string>{"a", "b"}));
}

TEST(ArgumentSplitter, WorstCaseFitsTheBuffer) {
    // Every quote ends an argument, so the output can outgrow the input.
    std::string tail = "a\"b\"c\"d\"e";
    // The tail has 9 characters, but five one-letter arguments with their terminators take 10
    // bytes; twice the length plus one gives 19.
    std::vector<char> buffer(2 * tail.size() + 1, '#');
    char *arguments[16];
    EXPECT_EQ(split_arguments(tail.data(), tail.size(), buffer.data(), arguments, 16), 5);
    EXPECT_STREQ(arguments[4], "e");
}

// The length, not the terminator, ends the tail: four characters of "ab cd" leave "c" as the
// second argument.
TEST(ArgumentSplitter, StopsAtTheGivenLength) {
    char buffer[16];
    char *arguments[4];
    ASSERT_EQ(split_arguments("ab cd", 4, buffer, arguments, 4), 2);
    EXPECT_STREQ(arguments[1], "c");
    EXPECT_EQ(strlen(arguments[0]), 2u);
}
