// Editing the owning shell's environment block in place.
#ifndef ERRSTASH_SETENV_ENVIRONMENT_BLOCK_H
#define ERRSTASH_SETENV_ENVIRONMENT_BLOCK_H

#include <stdint.h>

#include "services/dos_services.h"

// Stores `level` in decimal under `env_name` (or err_level); reports
// "No space to set %s\n" when the block has no room. `pointer_at` as for
// set_shell_variable.
void store_level_variable(Segment shell, const char *env_name, uint8_t level, uint16_t pointer_at = 0);

// Writes the NAME=value `text` (name upper-cased in place) into the shell's
// environment block. 1 set; 0 no end found, no room, no memory to edit it
// in, or a block whose memory control block is not one or claims memory past
// the end of conventional memory or of the megabyte (block unchanged); -1 not
// a valid assignment. `pointer_at`, when nonzero, is the offset in the
// shell's PSP segment of a word holding the offset of a string of the block
// (ShellImage.env_pointer_at): it is moved along with the strings the edit
// moves.
int16_t set_shell_variable(Segment shell, char *text, uint16_t pointer_at = 0);

#endif
