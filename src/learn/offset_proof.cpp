// The batch check: the pipe passes can converge on a byte that follows the
// values only while the second stage of a pipe runs (the resident part of an
// interpreter that swaps itself out keeps such a byte). Batch files use the
// errorlevel between separate command lines, so before it is written for
// good the offset must hold each check value on the line after a copy that
// ended with it.
#include <stdio.h>

#include "learn/learning.h"
#include "learn/learning_protocol.h"

// The check values, 85 and 170 (55h and AAh), complementary bit patterns:
// no bit of a byte can follow one and not the other. Neither is 0 or FFh
// (fill values), 145 (the first scan's, the only value an offset found at the
// first count has met) or 161 (the constant the resident part of FreeCOM's
// XMS-swap build holds). Each pair: a copy that ends with the value, then one
// that filters the previous file into the next.
// Every name is X:NAME (learn/work_folder.cpp), so that its longest line,
// 57 characters, stays far below the 123 DOS allows.
COLD_DATA static const char BATCH[] =
    "ECHO OFF\r\n"
    COPY_THAT_ENDS_WITH("85") "\r\n" COPY_THAT_LOOKS_FOR("85") " %s %s\r\n"
    COPY_THAT_ENDS_WITH("170") "\r\n" COPY_THAT_LOOKS_FOR("170") " %s %s\r\n";

COLD int prove_offset(const char *program, uint16_t offset, char *const names[4]) {
    // File A holds the lone record `offset`. B is made afresh by the first
    // filter and C by the second, so a line that did not run leaves no
    // record behind.
    remove(names[1]);
    remove(names[2]);
    FILE *batch = fopen(names[3], "wb");
    if (!batch) return 0;
    fprintf(batch, BATCH, program, program, names[1], names[0], program, program, names[2], names[1]);
    // A batch file cut short (a full disk) is not run.
    if (fclose(batch) != 0) return 0;
    if (run_silently(names[3]) != 0) return -1;
    // No C: the last line did not run, which is no record, and no file to
    // complain of (learning under a hint goes on after a proof that fails).
    uint16_t attributes, lone;
    if (file_attributes(names[2], &attributes) != 0 || candidates_in(names[2], &lone) != 1) return 0;
    if (lone == OTHER_INTERPRETER_RECORD) return PROOF_OTHER_INTERPRETER;
    return lone == offset;
}
