// One run from arguments to exit code.
#ifndef ERRSTASH_FRONT_RUN_DRIVER_H
#define ERRSTASH_FRONT_RUN_DRIVER_H

#include <stdint.h>

// Returns the exit code; DOS keeps its low 8 bits as the new errorlevel.
uint16_t run_program(int argc, char **argv);

#endif
