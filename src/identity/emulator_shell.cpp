#include "identity/shell_identity.h"
#include "services/dos_layout.h"

// Every shell of the DOSBox family (0.74, Staging, X) is started by DOSBox
// itself: its termination address lies in DOSBox's ROM code, and before its
// PSP is made DOSBox writes a far jump at PSP:0110h and points INT 24h at it,
// so the PSP keeps that vector at 12h. Where the PSP and its block lie
// differs (0.74 and Staging: 0118h; DOSBox-X: anywhere in the memory chain).
// Nothing else has all three marks:
// - On a PC segment F000h is the BIOS ROM: neither a DOS kernel (low memory,
//   or the HMA at FFFFh) nor a program started there runs code from it.
// - DOS fills a new PSP's 12h with the INT 24h vector in force when it was
//   started, which lies in code already loaded, outside the new program's
//   block; so an interpreter started from DOSBox's shell points into that
//   shell, not into its own segment.
// - The far jump: an interpreter that pointed its own PSP's 12h at 0110h
//   of its segment would also need this byte there.
enum {
    EMULATOR_ROM_SEGMENT = 0xF000,
    EMULATOR_JUMP_OFFSET = 0x0110,
    FAR_JUMP = 0xEA
};

bool is_emulator_shell(Segment shell) {
    return peek_word(shell, PSP_TERMINATE_ADDRESS + 2) == EMULATOR_ROM_SEGMENT &&
           peek_word(shell, PSP_CRITICAL_ERROR_ADDRESS) == EMULATOR_JUMP_OFFSET &&
           peek_word(shell, PSP_CRITICAL_ERROR_ADDRESS + 2) == shell &&
           peek_byte(shell, EMULATOR_JUMP_OFFSET) == FAR_JUMP;
}
