#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "learn/learning.h"
#include "support/search.h"
#include "table/address_table.h"

static const char ABORT[] = "(abort)";
static const char SHELL_FAILURE[] = "Recursive shell failure (path of %s too long?)\n";
static const char NOT_LOCATED[] = "Unable to locate errorlevel address\n";
static const char UPGRADE[] = "Self upgrade with offset 0x%04X for DOS %d.%d\n";

// The first copy ends with the value; the second, in the interpreter that
// has just stored it, scans for it (one file) or filters (output, input).
// The quotes keep < and > from being taken as redirection.
static const char SCAN_COMMAND[] = "%s %c/<>qnx%d%c |%s %c/<>qnt%d%c %s";
static const char FILTER_COMMAND[] = "%s %c/<>qnx%d%c |%s %c/<>qnt%d%c %s %s";

enum { FIRST_VALUE = 145, LAST_PASS = 256, QUOTE = '"' };

static void remove_and_exit(const char *a, const char *b) {
    remove(a);
    remove(b);
    exit(1);
}

// Runs the two commands of pass k: value k from A into B, then k + 1 from B
// back into A. The result of the last command run.
static int run_pass(char *command, const char *argv0, int k, const char *a, const char *b) {
    for (int value = k; value <= k + 1; ++value) {
        const char *to = value == k ? b : a;
        const char *from = value == k ? a : b;
        sprintf(command, FILTER_COMMAND, argv0, QUOTE, value, QUOTE, argv0, QUOTE, value, QUOTE,
                to, from);
        int result = run_command(command);
        if (result != 0) return result;
    }
    return 0;
}

uint8_t learn_address(const char *argv0, Segment shell, uint16_t test_value) {
    char *a = make_temp_name("\\", "@A");
    char *b = make_temp_name("\\", "@B");
    if (!a || !b) {
        fprintf(stderr, "%s", ABORT);
        exit(1);
    }
    uint16_t size = (uint16_t)((strlen(argv0) + strlen(a) + strlen(b)) * 3 + 100);
    char *command = (char *)alloc_or_exit(size);
    sprintf(command, SCAN_COMMAND, argv0, QUOTE, FIRST_VALUE, QUOTE, argv0, QUOTE,
            FIRST_VALUE, QUOTE, a);
    run_command(command);

    uint16_t offset;
    for (int k = 0;; ++k) {
        // 0 (unreadable) and 1 (none, several, or the lone offset 1) are unresolved.
        offset = filter_candidates(shell, (uint8_t)test_value, true, a, "NUL");
        if (offset > 1) break;
        if (run_pass(command, argv0, k, a, b) != 0) {
            fprintf(stderr, SHELL_FAILURE, argv0);
            remove_and_exit(a, b);
        }
        if (k + 1 > LAST_PASS) {
            fprintf(stderr, "%s", NOT_LOCATED);
            remove_and_exit(a, b);
        }
    }

    uint8_t level = peek_byte(shell, offset);
    remove(a);
    remove(b);
    DosVersion version = dos_version();
    fprintf(stderr, UPGRADE, (unsigned)offset, (int)(version & 0xFF), (int)(version >> 8));
    update_own_executable(argv0, false, version, offset, interpreter_fingerprint());
    free(command);
    free(b);
    free(a);
    return level;
}
