// TESTSH's %NAME% expansion of the echo command. Pure text work, so the host
// tests can check it.
#ifndef TESTSH_VARIABLE_EXPANSION_H
#define TESTSH_VARIABLE_EXPANSION_H

enum {
    NAME_TEXT_MAX = 79,
    VALUE_TEXT_MAX = 255
};

// Looks a variable up: copies its value into `value` (at most `size` - 1
// characters) and returns 1, or returns 0 when it is not set.
typedef int (*VariableLookup)(const char *name, char *value, int size);

// Copies `text` to `out` with every %NAME% replaced by the variable's value
// (nothing when it is not set) and %% by one %; a % without a closing % stays
// as it is. Stops at `size` - 1 characters; returns 0 when it had to cut.
int expand_variables(const char *text, char *out, int size, VariableLookup lookup);

#endif
