// The option argument and the usage text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/run_options.h"
#include "front/usage.h"
#include "table/address_table.h"

namespace {

// argv as the program gets it: writable strings, argv[0] the program path.
struct Arguments {
    // text owns the characters and argv points into them, so a copy of this struct would still
    // point into the original's strings.
    std::vector<std::string> text;
    std::vector<char *> argv;

    // The pointers are taken only once text is complete: adding a string later could move the
    // others and leave argv dangling. The closing null pointer, which C promises at argv[argc], is
    // not counted by argc().
    explicit Arguments(const std::vector<std::string> &after_program) {
        text.push_back("C:\\ERRSTASH.COM");
        text.insert(text.end(), after_program.begin(), after_program.end());
        for (std::string &t : text) argv.push_back(&t[0]);
        argv.push_back(nullptr);
    }
    int argc() const { return (int)text.size(); }
};

// The options in one line: flags, then the values that differ from a plain
// run, so a table row reads like the outcome it expects.
std::string describe(const RunOptions &o) {
    // Parts come in this fixed order whatever the order of the options, and the expected texts
    // must follow it. An exit value without its flag gets a label that no row expects, so a stray
    // one fails the test. env_name may be null, and an empty name still prints "name="; the two
    // paths must never be null, as their first character is read unchecked.
    std::string d;
    auto add = [&d](const std::string &part) { d += (d.empty() ? "" : " ") + part; };
    if (o.child) add("child");
    if (o.quiet) add("quiet");
    if (o.no_setenv) add("nosetenv");
    if (o.clear) add("clear");
    if (o.exit_fixed) add("X=" + std::to_string(o.exit_value));
    else if (o.exit_value) add("exit_value=" + std::to_string(o.exit_value));
    if (o.exit_adjust) add("adj=" + std::to_string(o.exit_adjust));
    if (o.test_value) add("T=" + std::to_string(o.test_value));
    if (o.env_name) add("name=" + std::string(o.env_name));
    if (o.show_usage) add("usage");
    if (o.out_path[0]) add("out=" + std::string(o.out_path));
    if (o.in_path[0]) add("in=" + std::string(o.in_path));
    return d;
}

struct ParseCase {
    std::vector<std::string> args;
    const char *expected;
};

// Numbers keep their low 16 bits, read as signed: 70000 - 65536 = 4464, 7FFFFFFFh leaves FFFFh,
// which is -1, and -65535 becomes 1. A repeated X or T replaces the earlier value, while + and -
// add up. Words after the first argument are the output and input paths; a second word without the
// <> mark also asks for the usage text, and a fourth is ignored.
TEST(ParseCommandLine, ReadsEachArgumentCase) {
    const ParseCase cases[] = {
        {{}, ""},
        {{""}, ""},
        {{"/"}, ""},
        {{"/q"}, "quiet"},
        {{"/Q"}, "quiet"},
        {{"/Qn"}, "quiet nosetenv"},
        {{"/Q5"}, "quiet"},
        {{"/Z"}, "usage"},
        {{"/zq"}, "quiet usage"},
        {{"Q"}, "usage"},
        {{"x/q"}, "usage"},
        {{"/q", "word"}, "quiet usage out=word"},
        {{"/X+5"}, "X=5 adj=5"},
        {{"/+2-3"}, "adj=-1"},
        {{"/X"}, "X=0"},
        {{"/X-3"}, "X=0 adj=-3"},
        {{"/X1X2"}, "X=2"},
        {{"/T1T2+1+2"}, "adj=3 T=2"},
        {{"/X300"}, "X=300"},
        {{"/X70000"}, "X=4464"},
        {{"/X99999999999"}, "X=-1"},  // read as a 32-bit long: 7FFFFFFFh
        {{"/-65535"}, "adj=1"},
        {{"/+ 5"}, "adj=5 usage"},
        {{"/,5NAME"}, "name=NAME"},
        {{"/,result"}, "name=RESULT"},
        {{"/q,"}, "quiet name="},
        {{"/,A,B"}, "name=A,B"},
        {{"/,q x"}, "name=Q X"},
        {{"/\xE0"}, "clear"},
        {{"/\xE0Z"}, "clear usage"},
        {{"/<>QNX145"}, "child quiet nosetenv X=145"},
        {{"/<>qnt7", "B", "A"}, "child quiet nosetenv T=7 out=B in=A"},
        {{"/<>T7", "B", "A", "C"}, "child T=7 out=B in=A"},
        {{"/<>q", "B"}, "child quiet out=B"},
        {{"/<>"}, "child"},
        {{"/<>Z"}, "child usage"},
        {{"/<"}, "usage"},
        {{"<>/q"}, "usage"},
    };
    for (const ParseCase &c : cases) {
        // Each row needs arguments of its own because parsing rewrites them; for the same reason
        // the message quotes the row, not the parsed copy.
        Arguments a(c.args);
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(describe(parse_command_line(a.argc(), a.argv.data())), c.expected)
            << "argument " << shown;
    }
}

// After the <> mark the > is overwritten with a slash, so the options behind it again begin with
// one. Bytes above 7Fh must stay as they are, since E0h is an option itself.
TEST(ParseCommandLine, RewritesArgumentOneInPlace) {
    const struct {
        const char *argument;
        const char *after;
    } cases[] = {
        {"/q,result", "/Q,RESULT"},
        {"/<>qnx145", "/</QNX145"},
        {"/\xE0z\x82", "/\xE0Z\x82"},  // only a to z change
    };
    for (const auto &c : cases) {
        Arguments a({c.argument});
        parse_command_line(a.argc(), a.argv.data());
        EXPECT_STREQ(a.argv[1], c.after);
    }
}

TEST(ParseCommandLine, PointsIntoTheArgumentsWithoutCopying) {
    Arguments a({"/<>t7,err", "OUT", "IN"});
    RunOptions o = parse_command_line(a.argc(), a.argv.data());
    // These checks compare addresses, not text. "/<>t7," is six characters long, so the name
    // starts at index 6. The options are thus valid only as long as the argument strings are.
    EXPECT_EQ(o.env_name, a.argv[1] + 6);
    EXPECT_EQ(o.out_path, a.argv[2]);
    EXPECT_EQ(o.in_path, a.argv[3]);
}

// print_usage writes to standard output, so its text has to be captured to be compared.
std::string usage_of(const char *argv0) {
    testing::internal::CaptureStdout();
    print_usage(argv0);
    return testing::internal::GetCapturedStdout();
}

TEST(PrintUsage, PrintsTheTextAndTheShippedVersionsWithoutFinalLineBreak) {
    // The last line is built from the address table, so a version added to the shipped table
    // changes the text expected here.
    EXPECT_EQ(usage_of("C:\\TOOLS\\ERRSTASH.COM"),
              "ERRSTASH  [/qn\xE0x#+#-#[,envpara]]   - set errorlevel to environment parameter\n"
              " q=quiet, n=no setenv, \xE0=clr addresses, x#=exitcode, +|-#=add exitcode\n"
              " DOS versions learnt:  3.30 4.0 5.0 6.0 6.20 7.10");
}

// The extension starts at the last dot after the last backslash: the dot in the folder V1.2 does
// not count, and PROG.TAR.GZ loses only .GZ. An empty path falls back to the built-in name.
TEST(PrintUsage, NamesTheProgramAfterItsFileWithoutExtension) {
    const struct {
        const char *argv0;
        const char *name;
    } cases[] = {
        {"C:\\TOOLS\\PROG.EXE", "PROG"},
        {"C:\\TOOLS\\PROG", "PROG"},
        {"C:\\V1.2\\PROG", "PROG"},
        {"C:\\PROG.TAR.GZ", "PROG.TAR"},
        {"ERRS.COM", "ERRS"},
        {"ERRS", "ERRS"},
        {"", "ERRSTASH"},  // DOS before 3.0 gives no path
    };
    for (const auto &c : cases) {
        std::string text = usage_of(c.argv0);
        // Two blanks and a bracket follow the name in the first line, so whatever stands before
        // them is the name.
        EXPECT_EQ(text.substr(0, text.find("  [")), c.name) << "argv0 " << c.argv0;
    }
}

TEST(PrintUsage, CutsAnOverlongNameInsteadOfOverrunning) {
    std::string argv0(1000, 'A');
    std::string text = usage_of(argv0.c_str());
    // The text begins with the name, so the position found is its length: 128 of the 1000 letters
    // are kept.
    EXPECT_EQ(text.find("  ["), 128u);
}

}  // namespace
