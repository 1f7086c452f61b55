// Where the owning shell's bytes are read. Every offset of the table, the
// scan and the filter counts from the shell's PSP, and most interpreters keep
// those bytes at the PSP itself. FreeCOM's XMS-swap build (FreeDOS's
// COMMAND.COM) keeps only a small resident part there: while a program runs,
// its whole block, PSP first, lies in an XMS block, so the same offsets hold
// in that copy; and when it has not swapped out for this program, the block
// runs live at another segment. Decided once per run, read only through here.
#ifndef ERRSTASH_SHELL_SHELL_IMAGE_H
#define ERRSTASH_SHELL_SHELL_IMAGE_H

#include <stdint.h>

#include "shell/dos_services.h"

struct ShellImage {
    Segment shell;        // the owning shell's PSP; its environment stays there
    // Without a handle the bytes lie from segment:0000; segment 0: the shell
    // keeps no byte that can be read (length 0 then).
    Segment segment;
    uint16_t xms_handle;  // nonzero: they lie in this XMS block...
    uint32_t xms_offset;  // ...from this offset
    // Bytes from offset 0 that are the shell's own (at most 10000h): where a
    // scan ends.
    uint32_t length;
};

// The shell's own PSP and memory block.
void conventional_image(Segment shell, ShellImage *image);

// The image of the owning shell `shell`: FreeCOM swapped out to XMS or live
// elsewhere when every check of its resident part holds; a shell whose
// resident part shows a layout not covered here has no bytes; every other
// shell, conventional_image.
void locate_shell_image(Segment shell, ShellImage *image);

// `length` bytes from `offset`, both even (the XMS driver moves words),
// wrapping at 64 KiB in conventional memory. From XMS, bytes past the image's
// end (a whole number of paragraphs), or that the driver refuses, read as 0.
void read_shell_bytes(const ShellImage *image, uint16_t offset, uint8_t *buffer,
                      uint16_t length);

// One byte, from the word that holds it.
uint8_t read_shell_byte(const ShellImage *image, uint16_t offset);

#endif
