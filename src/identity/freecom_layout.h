// FreeCOM's XMS-swap build (FreeDOS's COMMAND.COM) as it keeps itself while
// a program runs. One home for these facts: the recogniser
// (swapped_freecom.cpp), the simulated FreeCOM, TESTSH's FreeCOM mode and
// the unit tests take them from here.
//
// - Once it has swapped, the shell's block at its PSP holds only the
//   resident part (91h paragraphs in 0.86). The resident part holds the XMS
//   driver's entry point at some offset D and, right behind it, the size of
//   the whole image in paragraphs and the XMS move structure of its swap
//   (length dword at +0 = size x 16):
//     0.84-pre3 to 0.86: size at D+4, structure at D+6, in the direction of
//       the swap-in: the XMS handle at +4, the offset in the XMS block at +6,
//       the segment the image runs at at +0Eh;
//     up to 0.84-pre2: size at D+6, structure at D+8, in the direction of the
//       swap-out: the image's segment at +8, the handle at +0Ah, the offset
//       at +0Ch.
// - While it runs, the shell's own termination address (PSP:0Ah) points at
//   its hook in the resident part. The hook sets up its stack at
//   localStack, which lies 22 bytes (its exec's parameter block) below the
//   entry point in every version, in the hook's segment. It begins
//     0.84-pre7 to 0.86:  mov ax,cs; mov ds,ax; mov ss,ax; mov sp,localStack
//     up to 0.84-pre6:    mov ax,cs; mov ss,ax; mov sp,localStack
// - The image begins with a copy of the shell's PSP.
// - While a program runs the image lives only in XMS. When the shell did not
//   swap out for it (CALL /N), the image runs live at the structure's segment
//   in a block the shell owns, and the XMS copy is stale. Without an XMS
//   driver it never swaps: its block at the PSP is the whole image, the
//   resident part its start, the hook and D where they are once swapped.
// - Builds with their errorlevels at different offsets run the same exec
//   code from the same place once swapped (0.85a and 0.86; two 0.84-pre2
//   builds of 2012 and 2017, whose images even start at the same place of
//   their XMS blocks); D and the image's size tell every measured build
//   apart, in every state.
#ifndef ERRSTASH_IDENTITY_FREECOM_LAYOUT_H
#define ERRSTASH_IDENTITY_FREECOM_LAYOUT_H

#include <stdint.h>

enum {
    FREECOM_086_RESIDENT_PARAGRAPHS = 0x91,
    FREECOM_LOCAL_STACK_BELOW_ENTRY = 22,
    // From D to the end of the later form's structure.
    FREECOM_RECORD_BYTES = 8 + 16,
    // The hook's instructions, words as they lie in memory.
    FREECOM_MOV_AX_CS = 0xC88C,
    FREECOM_MOV_DS_AX = 0xD88E,
    FREECOM_MOV_SS_AX = 0xD08E,
    FREECOM_MOV_SP = 0xBC
};

// Where a layout's fields lie from the entry point's offset D.
struct FreecomSwapFields {
    uint8_t paragraphs;
    uint8_t length;
    uint8_t handle;
    uint8_t offset;
    uint8_t segment;
};

constexpr FreecomSwapFields FREECOM_LATER_FIELDS = {4, 6, 6 + 4, 6 + 6, 6 + 0x0E};    // 0.84-pre3 to 0.86
constexpr FreecomSwapFields FREECOM_EARLIER_FIELDS = {6, 8, 8 + 0x0A, 8 + 0x0C, 8 + 8};  // up to 0.84-pre2

#endif
