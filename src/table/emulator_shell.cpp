#include "shell/dos_layout.h"
#include "table/address_table.h"

// DOSBox's built-in shell has a self-parented PSP in a block of 18 paragraphs
// (0.74), and DOSBox starts it from its own ROM code. Both marks must hold,
// and neither fits an interpreter on a real PC:
// - An interpreter that keeps its errorlevel in DOS memory keeps it in its
//   resident part; a block ending before 0200h is the 100h-byte PSP and at
//   most 256 bytes more, short of any offset the table holds (02A3h and up).
// - The termination address is the code that started the interpreter. On a
//   PC segment F000h is the BIOS ROM: neither a DOS kernel (low memory, or
//   the HMA at FFFFh) nor a program started there runs code from it.
enum {
    EMULATOR_BLOCK_END = 0x0200,
    EMULATOR_ROM_SEGMENT = 0xF000
};

bool is_emulator_shell(Segment shell) {
    uint16_t paragraphs = peek_word((Segment)(shell - 1), MCB_SIZE);
    if ((uint32_t)paragraphs * PARAGRAPH > EMULATOR_BLOCK_END) return false;
    return peek_word(shell, PSP_TERMINATE_ADDRESS + 2) == EMULATOR_ROM_SEGMENT;
}
