#include <stdio.h>

#include "front/clear_command.h"
#include "support/eprintf.h"
#include "table/address_table.h"

COLD_DATA static const char CLEAR_PROMPT[] = "WARNING: delete errorlevel addresses from %s? %c";
COLD_DATA static const char ANSWER_YES[] = "(yes)\n";
COLD_DATA static const char ANSWER_NO[] = "(no)";

enum { BELL = 0x07 };

COLD_ENTRY void clear_command(const char *argv0) {
    fprintf(stderr, CLEAR_PROMPT, argv0, BELL);
    int key = read_key_no_echo();
    if (key == 'y' || key == 'Y') {
        eprintf("%s", ANSWER_YES);
        clear_table_in_file(argv0);
    } else {
        eprintf("%s", ANSWER_NO);
    }
}
