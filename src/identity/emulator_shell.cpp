#include "identity/emulator_shell_layout.h"
#include "identity/shell_identity.h"
#include "services/dos_layout.h"

// Nothing but such a shell has all three marks:
// - On a PC segment F000h is the BIOS ROM: neither a DOS kernel (low memory,
//   or the HMA at FFFFh) nor a program started there runs code from it.
// - DOS fills a new PSP's 12h with the INT 24h vector in force when it was
//   started, which lies in code already loaded, outside the new program's
//   block; so an interpreter started from DOSBox's shell points into that
//   shell, not into its own segment.
// - The far jump: an interpreter that pointed its own PSP's 12h at 0110h
//   of its segment would also need this byte there.
bool is_emulator_shell(Segment shell) {
    return peek_word(shell, PSP_TERMINATE_ADDRESS + 2) == EMULATOR_ROM_SEGMENT &&
           peek_word(shell, PSP_CRITICAL_ERROR_ADDRESS) == EMULATOR_JUMP_OFFSET &&
           peek_word(shell, PSP_CRITICAL_ERROR_ADDRESS + 2) == shell &&
           peek_byte(shell, EMULATOR_JUMP_OFFSET) == EMULATOR_FAR_JUMP;
}

// No byte of DOS memory holds that shell's errorlevel, and it runs no pipes
// to learn one; but DOSBox answers 4Dh with the last exit code. Its image
// stays its own block, which a learning copy's scan may still read.
int read_emulator_shell(Segment shell, ShellImage *) {
    return is_emulator_shell(shell) ? last_return_code() & 0xFF : NOT_THIS_SHELL;
}
