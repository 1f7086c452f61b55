// 4DOS as it keeps itself while a program runs, in the two builds JP
// Software released for FreeDOS: 7.50 (build 130) and 8.00 (build 200, of
// 2009). One home for these facts: the reader (four_dos.cpp), the simulated
// 4DOS, TESTSH's 4DOS mode, the unit test and the fuzz target all take them
// from here.
//
// Its errorlevel is the word gnErrorLevel in its transient part's data, and
// while a program runs only its loader stays in conventional memory: the
// transient part lies in EMS, in XMS or in a swap file, or, with swapping
// off, in conventional memory far above the PSP. 4DOS answers for itself on
// the multiplex interrupt, AX=D44Dh:
//   BH=0  AX=44DDh, BX its version (3207h; 8.00: 6407h), CX its PSP, DL its
//         shell number;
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
//   | 026Eh | ShellInf (below)       |   | data = INI - 06B1h paragraphs  |
//   +-------+------------------------+   |      (8.00: 0914h): the word   |
//                                        |      at data:090Ah (030Ah)     |
//                                        | INI paragraph (ShellInf +0Dh)  |
//                                        +--------------------------------+
// The loader, ShellInf and the server data are laid out alike in both
// builds; ShellInf's build word, the data's size and the word's place in
// them are each build's own. The image's server data name the data's and
// the INI data's segments that many paragraphs apart: the check that an
// image is the build that answered; in conventional memory, the INI segment
// is also where the INI data lie. 7.50's word thus lies 6206h bytes below
// the INI data, up to 3006Ah into the image (a first shell's; a nested
// one's at 3BCAh, its swap holding no code); 8.00's 8E36h below, at 370EAh
// and 2F9Ah. With swapping off, ShellInf +0Bh names the INI paragraph in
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
    FOUR_DOS_LOADER_FLAGS = 0x024F,
    FOUR_DOS_LOADER_SWAPPING = 0x04,
    FOUR_DOS_NAME = 0x0253,
    FOUR_DOS_PSP_SEGMENT = 0x025F,
    FOUR_DOS_EXEC_SIGNATURE = 0x0261,
    FOUR_DOS_EXEC_UNDER_WAY = 0x4D,
    FOUR_DOS_SHELL_INFO = 0x026E,
    FOUR_DOS_SWAP_EMS = 0,
    FOUR_DOS_SWAP_XMS = 1,
    FOUR_DOS_SWAP_DISK = 2,
    FOUR_DOS_SWAP_NONE = 3
};

// What sets one build apart.
struct FourDosBuild {
    uint16_t version;         // BX of BH=0
    uint16_t info_build;      // ShellInf +0, ShIVer: the build's number
    uint16_t ini_paragraphs;  // from the data's paragraph to the INI data's
    uint16_t level_in_data;   // gnErrorLevel's offset in the data
    // The INI paragraph in a first shell's swap image and in a nested one's
    // (with Swapping=None, a first shell's in both).
    uint16_t first_ini, nested_ini;
};

constexpr FourDosBuild FOUR_DOS_750 = {0x3207, 0x0082, 0x06B1, 0x090A, 0x3627, 0x09DD};
constexpr FourDosBuild FOUR_DOS_800 = {0x6407, 0x00C8, 0x0914, 0x030A, 0x3FF2, 0x0BDD};

// How far below the INI data the word lies: 6206h, 8E36h.
constexpr uint16_t four_dos_level_below_ini(const FourDosBuild &b) {
    return (uint16_t)(b.ini_paragraphs * 16 - b.level_in_data);
}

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
