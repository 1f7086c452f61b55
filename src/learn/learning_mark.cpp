#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "identity/shell_identity.h"
#include "learn/learning_protocol.h"

COLD_DATA static const char MARK_FORMAT[] = LEARNING_MARK_NAME "=" LEARNING_MARK_VALUE " %04X";
enum { VALUE_AT = sizeof LEARNING_MARK_NAME };

// Made before learning runs its first command line; not cleared at the
// start, which every run would pay for.
NOT_CLEARED char learning_mark[LEARNING_MARK_BYTES];

COLD void make_learning_mark(uint16_t fingerprint) { sprintf(learning_mark, MARK_FORMAT, (unsigned)fingerprint); }

COLD bool inside_learning(void) {
    const char *value = getenv(LEARNING_MARK_NAME);
    return value && strncmp(value, LEARNING_MARK_VALUE, sizeof LEARNING_MARK_VALUE - 1) == 0;
}

COLD bool copy_under_marked_shell(const ShellImage *image) {
    if (!inside_learning()) return true;
    const char *value = getenv(LEARNING_MARK_NAME);
    char own[LEARNING_MARK_BYTES];
    sprintf(own, MARK_FORMAT, (unsigned)interpreter_fingerprint(image));
    return strcmp(value, own + VALUE_AT) == 0;
}
