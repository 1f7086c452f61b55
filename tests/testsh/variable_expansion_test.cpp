// TESTSH's %NAME% expansion on the host.
#include "variable_expansion.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

namespace {

int fake_lookup(const char *name, char *value, int size)
{
    const char *found = 0;
    if (strcmp(name, "RESULT") == 0)
        found = "3";
    else if (strcmp(name, "EMPTY") == 0)
        found = "";
    else if (strcmp(name, "LONG") == 0)
        found = "0123456789";
    if (!found)
        return 0;
    snprintf(value, size_t(size), "%s", found);
    return 1;
}

TEST(ExpandVariables, ReplacesNamesFromTheLookup)
{
    struct Case {
        const char *text;
        const char *expanded;
    } cases[] = {
        {"RESULT=%RESULT%.", "RESULT=3."},
        {"%RESULT%%RESULT%", "33"},
        {"[%MISSING%][%EMPTY%]", "[][]"},
        {"100%% sure", "100% sure"},
        {"50% and", "50% and"},
        {"%", "%"},
        {"a%%b%RESULT%", "a%b3"},
    };
    for (const Case &c : cases) {
        char out[100];
        EXPECT_EQ(1, expand_variables(c.text, out, sizeof out, fake_lookup)) << c.text;
        EXPECT_STREQ(c.expanded, out) << c.text;
    }
}

TEST(ExpandVariables, CutsAtTheBufferAndSaysSo)
{
    char out[8];
    EXPECT_EQ(0, expand_variables("ab%LONG%", out, sizeof out, fake_lookup));
    EXPECT_STREQ("ab01234", out);
    EXPECT_EQ(0, expand_variables("abcdefghij", out, sizeof out, fake_lookup));
    EXPECT_STREQ("abcdefg", out);
    EXPECT_EQ(1, expand_variables("abcdef%RESULT%", out, sizeof out, fake_lookup));
    EXPECT_STREQ("abcdef3", out);
}

}  // namespace
