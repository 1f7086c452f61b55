// 4DOS 7.50 as it keeps itself while a program runs: the build JP Software
// released as source for FreeDOS. One home for these facts: the reader
// (four_dos.cpp), the simulated 4DOS, TESTSH's 4DOS mode, the unit test and
// the fuzz target all take them from here.
//
// Its errorlevel is the word gnErrorLevel in its transient part's data, and
// while a program runs only its loader stays in conventional memory: the
// transient part lies in EMS, in XMS or in a swap file, or, with swapping
// off, in conventional memory far above the PSP. 4DOS answers for itself on
// the multiplex interrupt, AX=D44Dh:
//   BH=0  AX=44DDh, BX its version (3207h), CX its PSP, DL its shell number;
//   BH=1  ES:BX its ShellInf, at 026Eh in the loader's segment (the PSP, or
//         the copy of it in an upper memory block, whose parent word names
//         the PSP).
// BH=2 and BH=4 change 4DOS's state; they are never asked.
//
//   loader (PSP, or its copy)            swap image (EMS, XMS, disk, or
//   +-------+------------------------+   conventional memory)
//   | 024Fh | LMFlags (04h: swapping)|   +--------------------------------+
//   | 0253h | "4DOS"                 |   | 0    server data: +2 loader,   |
//   | 025Fh | its PSP's segment      |   |      +0Dh data, +0Fh INI seg.  |
//   | 0261h | 4Dh while EXEC runs    |   | ...                            |
//   | 026Eh | ShellInf (below)       |   | data = INI - 06B1h paragraphs: |
//   +-------+------------------------+   |      the word at data:090Ah    |
//                                        | INI paragraph (ShellInf +0Dh)  |
//                                        +--------------------------------+
// The image's server data name the data's and the INI data's segments
// 06B1h paragraphs apart: the check that an image is this build's; in
// conventional memory, the INI segment is also where the INI data lie. The
// word thus lies 6206h bytes below the INI data, up to 3006Ah into the
// image (a first shell's; a nested one's at 3BCAh, its swap holding no
// code). With swapping off, ShellInf +0Bh names the INI paragraph in
// conventional memory and any swap copy is stale. A swap file is opened
// deny-read/write and not inherited: no sound way in.
#ifndef ERRSTASH_IDENTITY_FOUR_DOS_LAYOUT_H
#define ERRSTASH_IDENTITY_FOUR_DOS_LAYOUT_H

#include <stdint.h>

#include "services/dos_services.h"

enum {
    FOUR_DOS_MULTIPLEX = 0xD44D,   // int 2Fh AX
    FOUR_DOS_ASK_VERSION = 0x0000, // BX: BH=0
    FOUR_DOS_ASK_SHELL_INFO = 0x0100,
    FOUR_DOS_ANSWER = 0x44DD,      // AX when a 4DOS answered
    FOUR_DOS_VERSION_750 = 0x3207,
    FOUR_DOS_LOADER_FLAGS = 0x024F,
    FOUR_DOS_LOADER_SWAPPING = 0x04,
    FOUR_DOS_NAME = 0x0253,
    FOUR_DOS_PSP_SEGMENT = 0x025F,
    FOUR_DOS_EXEC_SIGNATURE = 0x0261,
    FOUR_DOS_EXEC_UNDER_WAY = 0x4D,
    FOUR_DOS_SHELL_INFO = 0x026E,
    FOUR_DOS_SHELL_INFO_BUILD = 0x0082,
    FOUR_DOS_SWAP_EMS = 0,
    FOUR_DOS_SWAP_XMS = 1,
    FOUR_DOS_SWAP_DISK = 2,
    FOUR_DOS_SWAP_NONE = 3,
    FOUR_DOS_INI_PARAGRAPHS = 0x06B1,  // from the data's paragraph to the INI data's
    FOUR_DOS_LEVEL_IN_DATA = 0x090A,
    FOUR_DOS_LEVEL_BELOW_INI = FOUR_DOS_INI_PARAGRAPHS * 16 - FOUR_DOS_LEVEL_IN_DATA,
    // The INI paragraph in a first shell's swap image and in a nested one's.
    FOUR_DOS_FIRST_INI = 0x3627,
    FOUR_DOS_NESTED_INI = 0x09DD
};

constexpr uint32_t FOUR_DOS_NAME_WORD = '4' | 'D' << 8 | 'O' << 16 | (uint32_t)'S' << 24;

// ShellInf, as BH=1 points at it.
struct __attribute__((packed)) FourDosShellInfo {
    uint16_t build;           // +0 ShIVer
    uint8_t unused[5];
    uint8_t swap_type;        // +7 DSwpType
    uint8_t swap_flags;
    uint16_t handle;          // +9 DSwpHdl: the EMS or XMS handle
    uint16_t in_memory;       // +0Bh DSwpMLoc: the INI paragraph in conventional memory, or 0
    uint16_t in_image;        // +0Dh DSwpLoc: the same paragraph counted in the image
};

// The swap image's first bytes.
struct __attribute__((packed)) FourDosServerData {
    uint16_t exec_code;
    Segment loader;           // +2
    uint8_t unused[9];
    Segment data;             // +0Dh
    Segment ini;              // +0Fh
    uint8_t more;
};

static_assert(sizeof(FourDosShellInfo) == 15, "ShellInf to DSwpLoc");
static_assert(sizeof(FourDosServerData) == 18, "the server data");

#endif
