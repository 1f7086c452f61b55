// Pointing TESTSH's standard handles at files around one program, as an
// interpreter does for "<", ">", ">>", "2>" and the two sides of a pipe; the
// program started inherits them.
#ifndef TESTSH_STANDARD_HANDLES_H
#define TESTSH_STANDARD_HANDLES_H

#include <stdint.h>

enum { STANDARD_INPUT = 0, STANDARD_OUTPUT = 1, STANDARD_ERROR = 2, STANDARD_HANDLES = 3 };
enum FileUse { READ_FILE, CREATE_FILE, APPEND_FILE };

// The handles as they were before the first redirect_handle, -1 where a
// handle was not moved.
struct SavedHandles {
    int32_t saved[STANDARD_HANDLES];
};

void keep_handles(SavedHandles *handles);

// Opens `path` for `use` and puts it in place of `which`. 1, or 0 when the
// file cannot be opened (the handle stays as it was).
int redirect_handle(SavedHandles *handles, uint16_t which, const char *path, FileUse use);

// Puts every moved handle back.
void restore_handles(SavedHandles *handles);

#endif
