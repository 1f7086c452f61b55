// SvarCOM (SvarDOS's COMMAND.COM) as it keeps itself while a program runs,
// release 2024.1 and later. One home for these facts: the reader
// (svarcom.cpp), the simulated SvarCOM, TESTSH's SvarCOM mode, the unit test
// and the fuzz target all take them from here.
//
// While a program runs, only SvarCOM's resident module (rmod) stays: a PSP
// in a block of its own, which runs the program and, from 2024.1, is its own
// parent, so it is the owning shell. Earlier releases leave rmod's parent
// word alone, and their programs' parent words name the shell that started
// SvarCOM: the parent chain never reaches rmod, which is only where the
// program returns to (its termination address), as SvarCOM itself finds it.
//
//   memory control block (rmod - 1)       rmod (its PSP)
//   +-----+-------------------------+     +-------+---------------------------+
//   | 01h | owner: rmod itself      |     | 0100h | 1983h 1985h 2017h 2019h   |
//   | 03h | size (7Bh in 2025.1)    |     | 01CEh | COMSPECPTR                |
//   | 08h | "SVARCOM",0             |     | 01D0h | COMSPECBOOT "@:\COMMAND.  |
//   +-----+-------------------------+     |       | COM",0 (@ the boot drive) |
//                                         | 01DFh | LEXCODE                   |
//                                         +-------+---------------------------+
// 2022.0 keeps the same three fields 84h bytes lower (014Ah, 014Ch, 015Bh).
// LEXCODE is the exit code of the last program, which rmod takes from
// function 4Dh when it respawns the transient part; while a program runs it
// holds the previous program's, the errorlevel IF ERRORLEVEL reads. It
// follows the 0 that ends COMSPECBOOT. COMSPECPTR is the offset in rmod's
// environment of COMSPEC's value, from which rmod respawns the transient
// part; the transient part sets it before each command, and puts COMSPEC
// last in the environment when it starts, so that a string removed ahead of
// it while a program runs must take the pointer along. SvarCOM itself knows
// its rmod by the signature words; other blocks (under DOSBox, a program's
// environment) may carry the name SVARCOM too, but no other is owned by
// itself.
#ifndef ERRSTASH_IDENTITY_SVARCOM_LAYOUT_H
#define ERRSTASH_IDENTITY_SVARCOM_LAYOUT_H

#include <stdint.h>

enum {
    SVARCOM_SIGNATURE_AT = 0x0100,
    SVARCOM_BOOT_COMSPEC = 0x01D0,
    SVARCOM_LEVEL = 0x01DF,
    SVARCOM_COMSPEC_POINTER = 0x01CE,
    // 2022.0's COMSPECBOOT; the other two fields lie as far from it.
    SVARCOM_2022_BOOT_COMSPEC = 0x014C,
    // The block holds at least everything up to LEXCODE.
    SVARCOM_MIN_PARAGRAPHS = (SVARCOM_LEVEL + 1 + 15) / 16,
    SVARCOM_2022_MIN_PARAGRAPHS = (SVARCOM_2022_BOOT_COMSPEC + SVARCOM_LEVEL - SVARCOM_BOOT_COMSPEC + 1 + 15) / 16,
    SVARCOM_2025_PARAGRAPHS = 0x7B
};

// Both as they lie in memory, read as one 8-byte number.
constexpr uint64_t SVARCOM_SIGNATURE = 0x2019201719851983ull;
constexpr uint64_t SVARCOM_NAME = 'S' | 'V' << 8 | 'A' << 16 | (uint64_t)'R' << 24 |
                                  (uint64_t)'C' << 32 | (uint64_t)'O' << 40 | (uint64_t)'M' << 48;

// COMSPECBOOT as rmod holds it after a boot from C:, its 0 at 01DEh; the
// drive letter is the boot drive's, the rest the same in every release.
static const char SVARCOM_BOOT_COMSPEC_TEXT[] = "C:\\COMMAND.COM";
static_assert(SVARCOM_BOOT_COMSPEC + sizeof SVARCOM_BOOT_COMSPEC_TEXT == SVARCOM_LEVEL,
              "COMSPECBOOT ends right before LEXCODE");
static_assert(SVARCOM_COMSPEC_POINTER + 2 == SVARCOM_BOOT_COMSPEC, "COMSPECPTR right before COMSPECBOOT");

#endif
