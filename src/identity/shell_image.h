// Where the owning shell's bytes lie, and reading them.
//
// Every offset of the table, the scan and the filter counts from the shell's
// PSP, and most interpreters keep those bytes at the PSP itself. FreeCOM's
// XMS-swap build (FreeDOS's COMMAND.COM) keeps only a small resident part
// there: while a program runs, its whole block, PSP first, lies in an XMS
// block, so the same offsets hold in that copy; and when it has not swapped
// out for this program, the block runs live at another segment. Where the
// bytes lie is decided once per run (the ShellImage, by the readers of
// shell_identity.h) and read only through here. 4DOS's data, swapped to EMS
// or XMS or not, are read the same way.
#ifndef ERRSTASH_IDENTITY_SHELL_IMAGE_H
#define ERRSTASH_IDENTITY_SHELL_IMAGE_H

#include <stdint.h>

#include "identity/level_result.h"
#include "services/dos_services.h"

struct ShellImage {
    Segment shell;        // the owning shell's PSP; its environment stays there
    // The PSP just below the shell on the parent chain: the program the
    // shell started, whose termination address is the shell's exec return.
    Segment started;
    // Without a handle the bytes lie from segment:0000; segment 0: the shell
    // keeps no byte that can be read (length 0 then).
    Segment segment;
    uint16_t xms_handle;   // nonzero: they lie in this XMS block,
    uint16_t ems_handle;   // else, nonzero, in this EMS handle's memory,
    uint32_t swap_offset;  // from this offset
    // Bytes from offset 0 that are the shell's own (at most 10000h): where a
    // scan ends, and in XMS or EMS where the image ends.
    uint32_t length;
    // What tells apart builds whose exec code is the same, and stands for it
    // in the fingerprint: for FreeCOM's XMS-swap build, in every state, the
    // offset of the XMS entry point in its resident part (low word) and the
    // image's size in paragraphs (high word); 0 for every other shell.
    uint32_t build_mark;
    // Offset in the shell's PSP segment of a word that holds the offset of a
    // string of its environment, which an edit must keep pointing at that
    // string (SvarCOM's COMSPEC pointer); 0 for every other shell.
    uint16_t env_pointer_at;
};

// The shell's own PSP and memory block (`started` is left as it is).
void conventional_image(Segment shell, ShellImage *image);

// An image that keeps no byte: the shell's errorlevel is not read from it,
// and a scan of it finds nothing.
void empty_image(ShellImage *image);

// `length` bytes from `offset`, both even (the XMS driver moves words),
// wrapping at 64 KiB in conventional memory. 0 when the image keeps no
// bytes, when in XMS or EMS `offset` lies at or past the image's end, or
// when the driver refused (the bytes then read as 0); else 1, bytes past
// the image's end read as 0.
int read_shell_bytes(const ShellImage *image, uint16_t offset, void *buffer, uint16_t length);

// One byte, from the word that holds it; UNREADABLE (level_result.h) when
// read_shell_bytes fails.
int read_shell_byte(const ShellImage *image, uint16_t offset);

#endif
