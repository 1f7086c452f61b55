#include <string>

#include <gtest/gtest.h>

#include "identity/svarcom_layout.h"
#include "machine_fixture.h"
#include "setenv/environment_block.h"
#include "sim_machine.h"

namespace {

std::string bytes(const char *text, size_t length) { return std::string(text, length); }
#define B(literal) bytes(literal, sizeof literal - 1)

// The DOS 3.0+ tail: a word count of 1 and the program's path.
#define TAIL "\x01\x00P\0"

struct EditCase {
    const char *what;
    std::string block;     // initial contents; the rest of the block is zeros
    uint16_t paragraphs;
    const char *text;
    int16_t result;
    std::string expected;  // contents afterwards (zeros follow)
};

const EditCase EDIT_CASES[] = {
    {"append", B("A=1\0\0"), 2, "ERR_LEVEL=3", 1, B("A=1\0ERR_LEVEL=3\0\0")},
    {"replace moves the entry to the end", B("ERR_LEVEL=12\0PATH=C:\\DOS\0\0"), 4,
     "ERR_LEVEL=3", 1, B("PATH=C:\\DOS\0ERR_LEVEL=3\0\0")},
    {"only string", B("ERR_LEVEL=12\0\0"), 2, "ERR_LEVEL=3", 1, B("ERR_LEVEL=3\0\0")},
    {"empty block", B("\0\0"), 1, "ERR_LEVEL=3", 1, B("ERR_LEVEL=3\0\0")},
    {"only string behind an empty one: the entry starts the block", B("\0ERR_LEVEL=12\0\0"), 2,
     "ERR_LEVEL=3", 1, B("ERR_LEVEL=3\0\0")},
    {"exact fit ends in the last byte", B("A=1\0\0"), 1, "ERR_LEV=12", 1,
     B("A=1\0ERR_LEV=12\0\0")},
    {"one byte too long", B("A=1\0\0"), 1, "ERR_LEVE=12", 0, B("A=1\0\0")},
    {"empty block still counts its pair", B("\0\0"), 1, "ABCDEFGHIJ=12", 1,
     B("ABCDEFGHIJ=12\0\0")},
    {"empty block, one byte too long", B("\0\0"), 1, "ABCDEFGHIJK=12", 0, B("\0\0")},
    {"a shorter value fits a full block", B("ERR_LEVEL=255\0\0"), 1, "ERR_LEVEL=3", 1,
     B("ERR_LEVEL=3\0\0")},
    {"name upper-cased", B("A=1\0\0"), 2, "err_level=a", 1, B("A=1\0ERR_LEVEL=a\0\0")},
    {"lower-case twin stays", B("err_level=5\0\0"), 2, "ERR_LEVEL=3", 1,
     B("err_level=5\0ERR_LEVEL=3\0\0")},
    {"only the first of two copies goes", B("ERR_LEVEL=1\0ERR_LEVEL=2\0\0"), 2,
     "ERR_LEVEL=3", 1, B("ERR_LEVEL=2\0ERR_LEVEL=3\0\0")},
    {"MY_ERR_LEVEL is not ERR_LEVEL", B("MY_ERR_LEVEL=5\0\0"), 2, "ERR_LEVEL=3", 1,
     B("MY_ERR_LEVEL=5\0ERR_LEVEL=3\0\0")},
    {"ERR_LEVEL found behind MY_ERR_LEVEL", B("MY_ERR_LEVEL=5\0ERR_LEVEL=1\0\0"), 2,
     "ERR_LEVEL=3", 1, B("MY_ERR_LEVEL=5\0ERR_LEVEL=3\0\0")},
    {"no pair of zeros", B("ABCDEFGHIJKLMNOP"), 1, "A=1", 0, B("ABCDEFGHIJKLMNOP")},
    {"empty text", B("A=1\0\0"), 1, "", -1, B("A=1\0\0")},
    {"no =", B("A=1\0\0"), 1, "NAME", -1, B("A=1\0\0")},
    {"empty name", B("A=1\0\0"), 1, "=5", -1, B("A=1\0\0")},
    {"second =", B("A=1\0\0"), 1, "A=B=3", -1, B("A=1\0\0")},

    {"append keeps the tail", B("A=1\0\0" TAIL), 2, "ERR_LEVEL=3", 1,
     B("A=1\0ERR_LEVEL=3\0\0" TAIL)},
    {"replace keeps the tail", B("ERR_LEVEL=12\0PATH=X\0\0" TAIL), 2, "ERR_LEVEL=3", 1,
     B("PATH=X\0ERR_LEVEL=3\0\0" TAIL)},
    {"only string keeps the tail", B("ERR_LEVEL=12\0\0" TAIL), 2, "ERR_LEVEL=3", 1,
     B("ERR_LEVEL=3\0\0" TAIL)},
    {"empty block keeps the tail", B("\0\0" TAIL), 2, "ERR_LEVEL=3", 1,
     B("ERR_LEVEL=3\0\0" TAIL)},
    {"exact fit with the tail", B("A=1\0\0" TAIL), 1, "B=1234", 1, B("A=1\0B=1234\0\0" TAIL)},
    {"the tail counts in the fit", B("A=1\0\0" TAIL), 1, "B=12345", 0, B("A=1\0\0" TAIL)},
    {"a path with no end is no tail", B("A=1\0\0\x01\x00PPPPPPPPP"), 1, "B=1", 1,
     B("A=1\0B=1\0\0PPPPPPP")},

    // The editor reads a block in 256-byte steps: strings across the steps,
    // and a first step that ends right behind a string's zero.
    {"strings across the read-in steps",
     "A=" + std::string(300, 'x') + B("\0ERR_LEVEL=12\0B=") + std::string(300, 'y') + B("\0\0" TAIL),
     48, "ERR_LEVEL=3", 1,
     "A=" + std::string(300, 'x') + B("\0B=") + std::string(300, 'y') + B("\0ERR_LEVEL=3\0\0" TAIL)},
    {"the closing zero just past the first step", "A=" + std::string(253, 'x') + B("\0\0"), 20,
     "ERR_LEVEL=3", 1, "A=" + std::string(253, 'x') + B("\0ERR_LEVEL=3\0\0")},
    {"a string just past the first step", "A=" + std::string(253, 'x') + B("\0B=1\0\0"), 20,
     "ERR_LEVEL=3", 1, "A=" + std::string(253, 'x') + B("\0B=1\0ERR_LEVEL=3\0\0")},
};

TEST(SetShellVariable, EditsTheBlockInsideItsCapacity) {
    for (const EditCase &c : EDIT_CASES) {
        SCOPED_TRACE(c.what);
        ShellFixture f = make_shell(0x0005, c.block, c.paragraphs);
        uint16_t capacity = (uint16_t)(c.paragraphs * 16);
        const std::string beyond = block_bytes(f.environment, capacity + 16).substr(capacity);
        std::string text = c.text;

        EXPECT_EQ(c.result, set_shell_variable(f.shell, &text[0]));

        std::string expected = c.expected;
        expected.resize(capacity, '\0');
        std::string after = block_bytes(f.environment, capacity + 16);
        EXPECT_EQ(expected, after.substr(0, capacity));
        EXPECT_EQ(beyond, after.substr(capacity)) << "bytes past the block changed";
    }
}

TEST(SetShellVariable, UpperCasesTheNameInPlaceButNotTheValue) {
    ShellFixture f = make_shell(0x0005, B("\0\0"), 2);
    char text[] = "my_var=abc";
    EXPECT_EQ(1, set_shell_variable(f.shell, text));
    EXPECT_STREQ("MY_VAR=abc", text);
}

// SvarCOM's COMSPEC pointer: a word of the shell's segment that holds the
// offset of COMSPEC's value in the block, which SvarCOM keeps last. An edit
// that moves that string down takes the word along; a string that stays
// where it was keeps it, and no other byte of the segment changes.
#define COMSPEC "COMSPEC=C:\\COMMAND.COM"

struct PointerCase {
    const char *what;
    std::string block;
    uint16_t paragraphs;
    const char *text;
    uint16_t pointer, expected_pointer;
    int16_t result;
    std::string expected;  // what the edit writes; the bytes behind stay
};

const PointerCase POINTER_CASES[] = {
    {"first, shorter", B("R=12345\0A=alpha\0" COMSPEC "\0\0"), 4, "R=9", 24, 16, 1,
     B("A=alpha\0" COMSPEC "\0R=9\0\0")},
    {"in the middle, as long", B("A=alpha\0R=7\0B=beta\0" COMSPEC "\0\0"), 4, "R=9", 27, 23, 1,
     B("A=alpha\0B=beta\0" COMSPEC "\0R=9\0\0")},
    {"last before COMSPEC, longer", B("A=alpha\0B=beta\0R=1\0" COMSPEC "\0\0"), 4, "R=200", 27, 23, 1,
     B("A=alpha\0B=beta\0" COMSPEC "\0R=200\0\0")},
    {"alone beside COMSPEC, with the tail", B("R=12345\0" COMSPEC "\0\0" TAIL), 4, "R=9", 16, 8, 1,
     B(COMSPEC "\0R=9\0\0" TAIL)},
    {"COMSPEC ahead of the variable stays", B(COMSPEC "\0R=1\0\0"), 4, "R=200", 8, 8, 1, B(COMSPEC "\0R=200\0\0")},
    {"a new variable moves nothing", B("A=alpha\0" COMSPEC "\0\0"), 4, "R=9", 16, 16, 1,
     B("A=alpha\0" COMSPEC "\0R=9\0\0")},
    {"0, the boot drive's COMMAND.COM, stays", B("R=1\0" COMSPEC "\0\0"), 4, "R=9", 0, 0, 1, B(COMSPEC "\0R=9\0\0")},
    {"no room: nothing moves", B("R=1\0" COMSPEC "\0\0"), 2, "R=12345678", 12, 12, 0, B("R=1\0" COMSPEC "\0\0")},
};

TEST(SetShellVariable, TakesAPointerToAStringItMovesAlong) {
    for (const PointerCase &c : POINTER_CASES) {
        SCOPED_TRACE(c.what);
        ShellFixture f = make_shell(0x0005, c.block, c.paragraphs);
        sim_put_word(f.shell, SVARCOM_COMSPEC_POINTER, c.pointer);
        std::string segment = block_bytes(f.shell, 0xFFFF);
        std::string text = c.text;

        EXPECT_EQ(set_shell_variable(f.shell, &text[0], SVARCOM_COMSPEC_POINTER), c.result);

        std::string expected = c.expected;
        if (c.block.size() > expected.size()) expected += c.block.substr(expected.size());
        expected.resize(c.paragraphs * 16u, '\0');
        EXPECT_EQ(block_bytes(f.environment, c.paragraphs * 16), expected);
        EXPECT_EQ(peek_word(f.shell, SVARCOM_COMSPEC_POINTER), c.expected_pointer);
        std::string now = block_bytes(f.shell, 0xFFFF);
        segment[SVARCOM_COMSPEC_POINTER] = (char)c.expected_pointer;
        segment[SVARCOM_COMSPEC_POINTER + 1] = (char)(c.expected_pointer >> 8);
        EXPECT_TRUE(now == segment) << "another byte of the shell's segment changed";
        if (c.expected_pointer) {
            EXPECT_STREQ((const char *)sim_address(f.environment, c.expected_pointer), "C:\\COMMAND.COM");
        }
    }
}

class StoreLevelVariable : public ::testing::Test {
protected:
    std::string store(const char *env_name, uint8_t level) {
        testing::internal::CaptureStderr();
        store_level_variable(f.shell, env_name, level);
        return testing::internal::GetCapturedStderr();
    }
    std::string block() { return block_bytes(f.environment, 32); }
    ShellFixture f;
};

TEST_F(StoreLevelVariable, DefaultNameIsStoredUpperCased) {
    f = make_shell(0x0005, B("A=1\0\0"), 2);
    EXPECT_EQ("", store(nullptr, 3));
    EXPECT_EQ(B("A=1\0ERR_LEVEL=3\0\0"), block().substr(0, 17));
}

TEST_F(StoreLevelVariable, LeadingBlanksOfTheNameAreSkipped) {
    f = make_shell(0x0005, B("\0\0"), 2);
    EXPECT_EQ("", store(" \tRESULT", 255));
    EXPECT_EQ(B("RESULT=255\0\0"), block().substr(0, 12));
}

TEST_F(StoreLevelVariable, FullBlockIsReportedWithTheNameAsGiven) {
    f = make_shell(0x0005, B("ABCDEFGHIJKL=1\0\0"), 1);
    EXPECT_EQ("No space to set err_level\n", store(nullptr, 3));
    EXPECT_EQ("No space to set RESULT\n", store("  RESULT", 3));
    EXPECT_EQ(B("ABCDEFGHIJKL=1\0\0"), block().substr(0, 16));
}

TEST_F(StoreLevelVariable, EmptyNameWritesAndReportsNothing) {
    f = make_shell(0x0005, B("A=1\0\0"), 2);
    EXPECT_EQ("", store("", 3));
    EXPECT_EQ(B("A=1\0\0"), block().substr(0, 5));
    EXPECT_EQ(std::string(27, '\0'), block().substr(5));
}

}  // namespace
