// What a helper that runs a program hands it: the rest of the helper's own
// command tail after its first words, exactly as typed (quotes included),
// and a copy of the helper's own environment.
#ifndef ERRSTASH_TESTS_PROGRAM_AFTER_H
#define ERRSTASH_TESTS_PROGRAM_AFTER_H

#include <stdint.h>

enum { PROGRAM_TAIL_AREA = 128, PROGRAM_MAX_ENVIRONMENT = 4096 };

struct ProgramAfter {
    uint8_t tail[PROGRAM_TAIL_AREA];  // length byte, text, carriage return
    uint8_t environment[PROGRAM_MAX_ENVIRONMENT];
    uint16_t environment_size;
};

// The tail after the helper's first `words` words (the program's own name
// among them, the last), and the environment.
void take_program_after(int words, ProgramAfter *program);

#endif
