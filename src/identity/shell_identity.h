// Which interpreter owns this program, and how is its errorlevel read?
//
// The owning shell is the nearest self-parented PSP up the parent chain
// (owning_shell.cpp). read_owning_shell (reader_dispatch.cpp) then asks the
// readers below in turn; each knows one kind of interpreter by what it
// leaves in memory or answers, and the first that owns the shell decides:
//   4DOS 7.50 and 8.00 answer for themselves on the multiplex interrupt
//     (four_dos.cpp);
//   FreeCOM's XMS-swap build is known by its resident part, and its bytes
//     lie in XMS or elsewhere in memory (swapped_freecom.cpp);
//   the DOSBox family's built-in shells by their marks (emulator_shell.cpp);
//   SvarCOM by the marks of its resident module (svarcom.cpp), which the
//     walk also takes for the owning shell when a program returns to it
//     without its being that program's parent (releases before 2024.1).
// Every other interpreter keeps its errorlevel in one byte of its own
// memory, at an offset the table holds for the DOS version and the
// interpreter's fingerprint (interpreter_fingerprint.cpp), or that learning
// finds. Where the shell's bytes lie, whoever reads them, is the ShellImage
// (shell_image.h).
#ifndef ERRSTASH_IDENTITY_SHELL_IDENTITY_H
#define ERRSTASH_IDENTITY_SHELL_IDENTITY_H

#include <stdint.h>

#include "identity/level_result.h"
#include "identity/shell_image.h"
#include "services/dos_services.h"

// Segment of the nearest self-parented PSP up the parent chain, or of a
// SvarCOM resident module that a PSP on the way returns to, whichever comes
// first; 0 when the chain ends (a parent word of 0) or loops without
// reaching either.
Segment find_owning_shell(void);

// The same walk; `started` gets the PSP just below the shell on the chain,
// of the program the shell itself started (own_psp() when that is this one).
Segment walk_to_owning_shell(Segment *started);

// Finds the owning shell and asks the readers: its errorlevel (0 to 255),
// REFUSED, UNREADABLE (4DOS's only), BY_TABLE or NO_SHELL (level_result.h);
// `image` gets where its bytes lie, for the table, for learning and for a
// learning copy's scan: the shell's own memory block unless a reader placed
// it elsewhere, and no bytes at all for a REFUSED shell (its shell field 0
// for NO_SHELL).
int read_owning_shell(ShellImage *image);

// The readers, asked by read_owning_shell in turn: each gives the shell's
// errorlevel, NOT_THIS_SHELL, REFUSED or BY_TABLE (4DOS's also UNREADABLE).
// `image` comes in as the shell's conventional_image; a reader may place it
// elsewhere, or empty it.

// 4DOS 7.50 and 8.00, whose errorlevel word lies in its transient part's
// data and is found through 4DOS's own interface (four_dos_layout.h).
// Refused when it answers as another build, when any check of its build
// fails, or when the data lie in a swap file on disk; UNREADABLE when the
// EMS or XMS driver refuses to read the swap. Its image keeps no byte either
// way: no table offset names a byte of 4DOS's, and a learning copy's scan
// under a 4DOS finds none.
int read_four_dos(Segment shell, ShellImage *image);

// FreeCOM's XMS-swap build (freecom_layout.h): BY_TABLE with the image in
// XMS or live at another segment when every check of its resident part
// holds, or at the PSP when it never swapped; REFUSED for a resident part
// whose layout these facts do not cover.
int read_swapped_freecom(Segment shell, ShellImage *image);

// The built-in shell of DOSBox 0.74, DOSBox Staging or DOSBox-X, which keeps
// its errorlevel inside the emulator, not in DOS memory: the low byte of
// function 4Dh's answer (emulator_shell_layout.h has its marks).
bool is_emulator_shell(Segment shell);
int read_emulator_shell(Segment shell, ShellImage *image);

// SvarCOM, whose errorlevel is LEXCODE in its resident module
// (svarcom_layout.h), known by the signature words. Refused when any other
// of its marks is wrong. The image's bytes are left as they came; it gets
// where the resident module keeps its COMSPEC pointer.
int read_svarcom(Segment shell, ShellImage *image);
// The signature words at a segment: what the walk knows a resident module
// by that is not its programs' parent (SvarCOM before 2024.1).
bool has_svarcom_signature(Segment segment);

// A 16-bit number that tells apart the interpreters that own this program:
// the same for every run of one interpreter binary in one configuration.
// `image` is the owning shell's, as read_owning_shell found it.
uint16_t interpreter_fingerprint(const ShellImage *image);

#endif
