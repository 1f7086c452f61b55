#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "identity/shell_identity.h"
#include "learn/learning.h"
#include "learn/learning_protocol.h"
#include "services/dos_layout.h"
#include "support/alloc_or_exit.h"
#include "support/eprintf.h"
#include "table/address_table.h"

COLD_DATA static const char ABORT[] = "(abort)";
COLD_DATA static const char SHELL_FAILURE[] = "Recursive shell failure (path of %s too long?)\n";
const char NOT_LOCATED[] = "Unable to locate errorlevel address\n";
const char NOT_READ[] = "Unable to read errorlevel\n";
COLD_DATA static const char NO_COMSPEC[] = "Unable to learn: COMSPEC not set\n";
COLD_DATA static const char LINE_NOT_RUN[] = "Unable to learn: COMSPEC's interpreter cannot run its command line\n";
COLD_DATA static const char OTHER_INTERPRETER[] = "Unable to learn: COMSPEC names another interpreter\n";
COLD_DATA static const char UPGRADE[] = "Self upgrade with offset 0x%04X for DOS %d.%d\n";

// The first copy ends with the value; the second, in the interpreter that
// has just stored it, scans for it (one file) or filters (output, input).
COLD_DATA static const char PASS_COMMAND[] = COPY_THAT_ENDS_WITH("%d") " |" COPY_THAT_LOOKS_FOR("%d") " %s%s%s";

enum {
    FIRST_VALUE = 145,
    LAST_PASS = 256,
    NAMES = 4,
    // The longest line holds the program twice, two of the names and the
    // format's own characters with two values of three digits.
    COMMAND_BYTES = 2 * PROGRAM_NAME_BYTES + 2 * sizeof "X:@A65534.$$$" + sizeof PASS_COMMAND
};

// A and B carry the candidates from pass to pass; C and the batch file serve
// the batch check. The batch file's name is the command line that runs it,
// and an "@" at the start of a line is the echo switch of COMMAND.COM 3.3
// and later, so that name begins with another character.
COLD_DATA static const char PREFIXES[NAMES][3] = {"@A", "@B", "@C", "$C"};
// Written before they are read, and read by learning alone: not cleared at
// the start, which every run would pay for.
NOT_CLEARED static char *names[NAMES];
// The program as the command lines name it, "X:ERRSTASH.COM"; messages and
// the self upgrade take argument 0, its full path.
NOT_CLEARED static char program[PROGRAM_NAME_BYTES];

COLD static void remove_names(void) {
    for (char *name : names) remove(name);
}

COLD void give_up(const char *message, const char *argv0) {
    eprintf(message, argv0);
    remove_names();
    exit(1);
}

// One command line for both kinds: a scan names its one file and leaves the
// separator and the second name empty.
COLD static int run_copies(char *command, int value, const char *first, const char *separator,
                           const char *second) {
    sprintf(command, PASS_COMMAND, program, value, program, value, first, separator, second);
    return run_silently(command);
}

// Runs the two commands of pass k: value k from A into B, then k + 1 from B
// back into A. The result of the last command run.
COLD static int run_pass(char *command, int k) {
    for (int value = k; value <= k + 1; ++value) {
        bool first = value == k;
        int result = run_copies(command, value, names[first], " ", names[!first]);
        if (result != 0) return result;
    }
    return 0;
}

// The errorlevel read at a proven offset, filed under the owning shell's
// fingerprint, the directories put back first.
COLD static uint8_t store_proven(const char *argv0, uint16_t offset, int level, uint16_t fingerprint) {
    remove_names();
    leave_work_folders();
    DosVersion version = dos_version();
    fprintf(stderr, UPGRADE, (unsigned)offset, (int)(version & 0xFF), (int)(version >> 8));
    append_learnt_entry(argv0, version, offset, fingerprint);
    for (char *name : names) free(name);
    return (uint8_t)level;
}

// The batch check of `offset`, as prove_offset answers it; gives up when the
// copies ran under another interpreter.
COLD static int proof_of(const char *argv0, uint16_t offset) {
    int proof = prove_offset(program, offset, names);
    if (proof == PROOF_OTHER_INTERPRETER) give_up(OTHER_INTERPRETER, argv0);
    return proof;
}

COLD_ENTRY uint8_t learn_errorlevel(const char *argv0, const ShellImage *image, uint16_t hint) {
    // A copy that a mangled line started as an ordinary run: the learning
    // run above it says what went wrong.
    if (inside_learning()) exit(1);
    if (!getenv("COMSPEC")) {
        eprintf("%s", NO_COMSPEC);
        exit(1);
    }
    char drive = enter_work_folders(argv0, program);
    if (!drive) {
        eprintf("%s", ABORT);
        exit(1);
    }
    for (int i = 0; i < NAMES; ++i) {
        names[i] = free_name(drive, PREFIXES[i], i == NAMES - 1 ? ".BAT" : ".$$$");
        if (!names[i]) {
            eprintf("%s", ABORT);
            exit(1);
        }
    }
    char *a = names[0];
    uint16_t fingerprint = interpreter_fingerprint(image);
    make_learning_mark(fingerprint);

    // An offset the table holds without a fingerprint serves no interpreter
    // before the batch check has shown it there.
    if (hint) {
        int level = read_shell_byte(image, hint);
        // File A as the passes leave it.
        if (level != UNREADABLE && write_lone_record(a, hint) && proof_of(argv0, hint) > 0)
            return store_proven(argv0, hint, level, fingerprint);
        remove(a);
    }

    // No more than the longest line: the interpreters run while it is held.
    char *command = (char *)alloc_or_exit(COMMAND_BYTES);
    if (run_copies(command, FIRST_VALUE, a, "", "") != 0) give_up(SHELL_FAILURE, argv0);
    // The interpreter ran the line, but its copies did not arrive as the
    // line has them (the interpreter cut it, or lost a pipe's second stage):
    // no later line would fare better.
    uint16_t attributes, offset;
    if (file_attributes(a, &attributes) != 0) give_up(LINE_NOT_RUN, argv0);

    for (uint16_t k = 0;; ++k) {
        int records = candidates_in(a, &offset);
        if (records == 1 && offset == OTHER_INTERPRETER_RECORD) give_up(OTHER_INTERPRETER, argv0);
        // The scan writes no offset of the PSP: a lone record there comes
        // from no scan, and leaves the candidates unresolved.
        if (records == 1 && offset >= PSP_BYTES) break;
        // Filters only remove candidates: none now means none ever; and a
        // file A that a pass did not leave, an interpreter that could not
        // start the program.
        if (records == 0) give_up(NOT_LOCATED, argv0);
        if (records < 0) give_up(SHELL_FAILURE, argv0);
        if (run_pass(command, k) != 0) give_up(SHELL_FAILURE, argv0);
        if (k + 1 > LAST_PASS) give_up(NOT_LOCATED, argv0);
    }

    int level = read_shell_byte(image, offset);
    if (level == UNREADABLE) give_up(NOT_READ, argv0);
    // A check that could not run is a shell failure, as a pass that could
    // not.
    int proof = proof_of(argv0, offset);
    if (proof <= 0) give_up(proof < 0 ? SHELL_FAILURE : NOT_LOCATED, argv0);
    free(command);
    return store_proven(argv0, offset, level, fingerprint);
}
