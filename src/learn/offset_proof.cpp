// The batch check: the pipe passes can converge on a byte that follows the
// values only while the second stage of a pipe runs (the resident part of an
// interpreter that swaps itself out keeps such a byte). Batch files use the
// errorlevel between separate command lines, so before it is written for
// good the offset must hold each check value on the line after a copy that
// ended with it.
#include <stdio.h>
#include <string.h>

#include "learn/learning.h"
#include "learn/learning_protocol.h"

// The check values, 85 and 170 (55h and AAh), complementary bit patterns:
// no bit of a byte can follow one and not the other. Neither is 0 or FFh
// (fill values), 145 (the first scan's, the only value an offset found at the
// first count has met) or 161 (the constant the resident part of FreeCOM's
// XMS-swap build holds). Each pair: a copy that ends with the value, then one
// that filters the previous file into the next.
COLD_DATA static const char BATCH[] =
    "ECHO OFF\r\n"
    COPY_THAT_ENDS_WITH("85") "\r\n" COPY_THAT_LOOKS_FOR("85") " %s %s\r\n"
    COPY_THAT_ENDS_WITH("170") "\r\n";
// The last line, written apart so that its length is known; the one that
// filters for 85 differs from it by the names and a digit only.
COLD_DATA static const char LAST_LINE[] = COPY_THAT_LOOKS_FOR("170") " %s %s\r\n";

enum { MAX_LINE = 123 };

COLD int prove_offset(const char *argv0, uint16_t offset, char *const names[4]) {
    // File A holds the lone record `offset`. B is made afresh by the first
    // filter and C by the second, so a line that did not run leaves no
    // record behind.
    remove(names[1]);
    remove(names[2]);
    FILE *batch = fopen(names[3], "wb");
    if (!batch) return 0;
    fprintf(batch, BATCH, argv0, argv0, names[1], names[0], argv0);
    int longest = fprintf(batch, LAST_LINE, argv0, names[2], names[1]);
    // The 85 line: A where the last has C, and a digit less.
    int first = longest + (int)strlen(names[0]) - (int)strlen(names[2]) - 1;
    if (first > longest) longest = first;
    // A batch file cut short (a full disk) is not run.
    if (fclose(batch) != 0) return 0;
    if (longest > MAX_LINE + 2 || run_silently(names[3]) != 0) return -1;
    // No C: the last line did not run, which is no record, and no file to
    // complain of (learning under a hint goes on after a proof that fails).
    uint16_t attributes, lone;
    if (file_attributes(names[2], &attributes) != 0 || candidates_in(names[2], &lone) != 1) return 0;
    if (lone == OTHER_INTERPRETER_RECORD) return PROOF_OTHER_INTERPRETER;
    return lone == offset;
}
