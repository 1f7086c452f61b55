// From the startup code to main: the heap, the arguments, the exit.
#include <stdint.h>
#include <stdlib.h>

#include "dos_calls.h"
#include "dos_runtime.h"
#include "services/dos_layout.h"
// The C runtime's argument rules, shared with the simulated DOS.
#include "argument_splitter.h"

// ERRSTASH.COM takes four arguments at most and the test helpers a few; the
// pointers stand in the program's memory block while learning runs its
// interpreters, so only 15 are kept (later ones are dropped, and argc still
// tells ERRSTASH that there were too many).
enum { TAIL_BYTES = 127, MAX_ARGUMENTS = 16 };

// Every byte is written before it is read: the startup leaves them uncleared.
NOT_CLEARED static char argument_texts[2 * TAIL_BYTES + 1];
NOT_CLEARED static char *arguments[MAX_ARGUMENTS + 1];
static char no_path[1];

DosVersion running_dos;

// Looked up when asked (each run asks once at most): argv[0] stays empty,
// since the walk of the environment would cost every run time in proportion
// to its size.
const char *program_path(int, char **) { return own_path(); }

const char *load_cold_code(int, char **) { return load_own_cold_code(); }

[[noreturn]] void dos_start(void) {
    running_dos = dos_get_version();
    heap_start();
    streams_start();
    // Copied out first: the PSP's tail lies below the linked image.
    char tail[TAIL_BYTES];
    uint16_t length = peek_byte(own_psp(), PSP_COMMAND_TAIL);
    if (length > TAIL_BYTES) length = TAIL_BYTES;
    copy_from_far(own_psp(), PSP_COMMAND_TAIL + 1, tail, length);
    int count = 1 + split_arguments(tail, length, argument_texts, arguments + 1, MAX_ARGUMENTS - 1);
    arguments[0] = no_path;
    arguments[count] = nullptr;
    exit(main(count, arguments));
}
