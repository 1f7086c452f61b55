#include "quote_mangling.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dos_calls.h"
#include "own_environment.h"

enum {
    // The room function 5Ah wants after the folder for the name it adds.
    TEMPORARY_NAME_ROOM = 13
};

static QuoteRule rule = QUOTES_KEEP_OPERATORS;

int choose_quote_rule(void)
{
    char value[PATH_TEXT_MAX + 1];
    if (!find_variable("TESTSH_QUOTES", value, (int)sizeof value))
        return 1;
    if (strcmp(value, "SVARCOM") != 0) {
        printf("testsh: TESTSH_QUOTES takes SVARCOM\n");
        return 0;
    }
    rule = QUOTES_KEEP_NOTHING;
    return 1;
}

QuoteRule quote_rule(void)
{
    return rule;
}

// 5Ah: creates a file of a new name in the folder `path` names (it ends with
// a backslash) and appends that name; the handle, or -1.
static int32_t create_temporary_file(char *path)
{
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x5A, %%ah\n\t"
                 "int $0x21"
                 : "=a"(ax), "=@ccc"(failed)
                 : "c"((uint16_t)0), "d"(path)
                 : "memory");
    return failed ? -1 : ax;
}

int make_kept_pipe_file(char *path)
{
    // Less the room for the name and for a backslash to end the folder.
    int size = PATH_TEXT_MAX + 1 - TEMPORARY_NAME_ROOM - 1;
    if (!find_variable("TEMP", path, size) || !path[0])
        strcpy(path, ".\\");
    size_t length = strlen(path);
    if (path[length - 1] != '\\')
        strcpy(path + length, "\\");
    int32_t handle = create_temporary_file(path);
    if (handle < 0)
        return 0;
    dos_close((uint16_t)handle);
    return 1;
}
