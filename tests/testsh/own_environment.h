// TESTSH's own environment block, in DOS memory: read afresh on every use,
// since the programs it runs (ERRSTASH) write into it in place.
#ifndef TESTSH_OWN_ENVIRONMENT_H
#define TESTSH_OWN_ENVIRONMENT_H

#include <stdint.h>

// Moves the variables into a block that TESTSH owns, with ENVIRONMENT_ROOM
// free bytes after them for the ones the tests write, as a real
// interpreter's block has. With TESTSH_TAIL set the count and program path
// DOS put behind the strings come along, right behind them, as FreeCOM
// 0.79a keeps its own. 1, or 0 when DOS has no memory for it (the block
// given stays in use).
enum { ENVIRONMENT_ROOM = 1024 };
int take_own_environment(void);

// TESTSH_BARE: drops every string up to NAME's own, NAME's included, moving
// the rest of the block down (a tail too), so that only what a case set
// after NAME is left. Nothing when NAME is not set.
void drop_strings_through(const char *name);

// The value of NAME (compared as written, so the caller upper-cases it);
// fits VariableLookup. 1 when it is set.
int find_variable(const char *name, char *value, int size);

// Sets NAME=value: the string of that name, if any, taken out and the new
// one put last; an empty value only takes it out, as SET NAME= does. 1, or
// 0 when the block has no room for it (nothing changed).
int set_variable(const char *name, const char *value);

// Prints every NAME=value string on its own line.
void list_variables(void);

// The offset in the block of NAME's value, or 0 when NAME is not set.
uint16_t variable_value_at(const char *name);

// Whether the text at `at` up to its zero is `value`.
int text_at_is(uint16_t at, const char *value);

// Puts NAME's string behind the other strings; the pair of zeros and
// every byte behind it stay where they are.
void move_variable_last(const char *name);

// The block as a program started by TESTSH gets it: the strings, the closing
// zero, the word 1 and `program`. Returns its length, or 0 when it does not
// fit in `size` bytes.
uint16_t copy_environment(uint8_t *out, uint16_t size, const char *program);

#endif
