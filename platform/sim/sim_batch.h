// Batch files in the simulated interpreter, run as COMMAND.COM runs them:
// each line a command line of its own; echo is on at the start, so every
// line is shown (a blank line, the prompt ">" and the line) until ECHO OFF;
// a line naming another batch file goes on in that one, never back.
#ifndef ERRSTASH_PLATFORM_SIM_BATCH_H
#define ERRSTASH_PLATFORM_SIM_BATCH_H

#include <stdint.h>

#include "services/dos_services.h"

// Whether the full DOS path names a .BAT file.
bool sim_is_batch_file(const char *dos_path);

// Runs the lines of the batch file at `dos_path` in `interpreter`, all of
// them as part of command number `command`.
void sim_run_batch(Segment interpreter, uint32_t command, const char *dos_path);

#endif
