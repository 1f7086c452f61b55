#include <stdio.h>
#include <string.h>

#include "front/usage.h"
#include "table/address_table.h"

static const char USAGE_FORMAT[] =
    "%s  [/qn\xE0" "x#+#-#[,envpara]]   - set errorlevel to environment parameter\n"
    " q=quiet, n=no setenv, \xE0" "=clr addresses, x#=exitcode, +|-#=add exitcode\n"
    " DOS versions learnt: ";

// Before DOS 3.0 there is no program path to take the name from.
static const char DEFAULT_NAME[] = "ERRSTASH";

// Longer than any DOS command line; a longer name is cut.
enum { MAX_NAME = 128 };

// The file name in argv0 without its extension: C:\TOOLS\PROG.EXE shows PROG.
static void program_name(const char *argv0, char *name) {
    const char *start = argv0;
    for (const char *p = argv0; *p; ++p)
        if (*p == '\\') start = p + 1;
    size_t length = strlen(start);
    for (size_t i = length; i > 0; --i)
        if (start[i - 1] == '.') {
            length = i - 1;
            break;
        }
    if (length > MAX_NAME) length = MAX_NAME;
    memcpy(name, start, length);
    name[length] = 0;
}

void print_usage(const char *argv0) {
    NOT_CLEARED static char name[MAX_NAME + 1];
    if (argv0[0]) program_name(argv0, name);
    printf(USAGE_FORMAT, argv0[0] ? name : DEFAULT_NAME);
    list_learned_versions();
}
