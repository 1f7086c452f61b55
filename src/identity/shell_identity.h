// Which interpreter owns this program, and where are its bytes?
//
// The owning shell is the nearest self-parented PSP up the parent chain
// (owning_shell.cpp). Some shells are known by what they leave in memory:
// the DOSBox family's built-in shells (emulator_shell.cpp) and FreeCOM's
// XMS-swap build (swapped_freecom.cpp); 4DOS answers for itself on the
// multiplex interrupt (four_dos.cpp); any shell can be told apart from
// another by its fingerprint (interpreter_fingerprint.cpp).
//
// Every offset of the table, the scan and the filter counts from the shell's
// PSP, and most interpreters keep those bytes at the PSP itself. FreeCOM's
// XMS-swap build (FreeDOS's COMMAND.COM) keeps only a small resident part
// there: while a program runs, its whole block, PSP first, lies in an XMS
// block, so the same offsets hold in that copy; and when it has not swapped
// out for this program, the block runs live at another segment. Where the
// bytes lie is decided once per run (the ShellImage) and read only through
// here (shell_image.cpp). 4DOS's data, swapped to EMS or XMS or not, are
// read the same way.
#ifndef ERRSTASH_IDENTITY_SHELL_IDENTITY_H
#define ERRSTASH_IDENTITY_SHELL_IDENTITY_H

#include <stdint.h>

#include "services/dos_services.h"

// Segment of the nearest self-parented PSP up the parent chain; 0 when the
// chain ends (a parent word of 0) or loops without reaching one.
Segment find_owning_shell(void);

// The same walk; `started` gets the PSP just below the shell on the chain,
// of the program the shell itself started (own_psp() when that is this one).
Segment walk_to_owning_shell(Segment *started);

struct ShellImage;

// A 16-bit number that tells apart the interpreters that own this program:
// the same for every run of one interpreter binary in one configuration.
// `image` is where the owning shell's bytes lie (locate_shell_image).
uint16_t interpreter_fingerprint(const ShellImage *image);

// The built-in shell of DOSBox 0.74, DOSBox Staging or DOSBox-X, which keeps
// its errorlevel inside the emulator, not in DOS memory: its termination
// address lies in segment F000h, and its critical-error address (PSP:12h) is
// its own segment:0110h, where DOSBox put a far jump (EAh).
bool is_emulator_shell(Segment shell);

struct ShellImage {
    Segment shell;        // the owning shell's PSP; its environment stays there
    // Without a handle the bytes lie from segment:0000; segment 0: the shell
    // keeps no byte that can be read (length 0 then).
    Segment segment;
    uint16_t xms_handle;   // nonzero: they lie in this XMS block,
    uint16_t ems_handle;   // else, nonzero, in this EMS handle's memory,
    uint32_t swap_offset;  // from this offset
    // Bytes from offset 0 that are the shell's own (at most 10000h): where a
    // scan ends.
    uint32_t length;
    // What tells apart builds whose exec code is the same: for FreeCOM's
    // XMS-swap build, where its image starts in its XMS block (behind its
    // messages, which are the build's own), swapped out or not; 0 for every
    // other shell.
    uint32_t build_mark;
};

// The shell's own PSP and memory block.
void conventional_image(Segment shell, ShellImage *image);

// The image of the owning shell `shell`: FreeCOM swapped out to XMS or live
// elsewhere when every check of its resident part holds; a shell whose
// resident part shows a layout not covered here has no bytes; every other
// shell, conventional_image.
void locate_shell_image(Segment shell, ShellImage *image);

// `length` bytes from `offset`, both even (the XMS driver moves words),
// wrapping at 64 KiB in conventional memory. From XMS or EMS, bytes past the
// image's end, or that the driver refuses, read as 0. 0 when the driver
// refused, else 1.
int read_shell_bytes(const ShellImage *image, uint16_t offset, void *buffer, uint16_t length);

// One byte, from the word that holds it.
uint8_t read_shell_byte(const ShellImage *image, uint16_t offset);

// 4DOS 7.50 (four_dos.cpp), whose errorlevel lies in its transient part's
// data, mostly swapped out of conventional memory while a program runs, and
// is found through 4DOS's own interface. NOT_FOUR_DOS when no 4DOS answers
// as the owning shell `shell`; otherwise the result is the low byte of
// 4DOS's errorlevel, or -1 when any check of this build fails or the data lie
// in a swap file on disk. The reader describes where 4DOS's data lie in a
// ShellImage of its own; `image`, whatever the result, keeps no byte
// (segment 0, length 0): no table offset names a byte of 4DOS's, and a
// learning copy's scan under a 4DOS finds none. `running` is dos_version(): before DOS 3 the multiplex
// interrupt is asked only of a shell with 4DOS's name at its PSP.
enum { NOT_FOUR_DOS = -2 };
int read_four_dos_level(Segment shell, DosVersion running, ShellImage *image);

#endif
