// TESTSH's own function 4Bh, which marks the code DOS returns to with
// TESTSH's errorlevel offset (see marked_exec.cpp).
#ifndef TESTSH_MARKED_EXEC_H
#define TESTSH_MARKED_EXEC_H

#include <stdint.h>

// As exec_program of the DOS services.
int marked_exec_program(const char *path, const uint8_t *environment,
                        uint16_t environment_length, const uint8_t *command_tail);

// TESTSH_FARJMP (set): the code DOS returns to begins with a far jump into
// TESTSH's own segment, as OpenDOS 7.01's exec does, whose segment word
// moves with the load address. At TESTSH's start.
void choose_far_jump_exec(void);

#endif
