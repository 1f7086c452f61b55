// TESTSH_SVARCOM: TESTSH laid out as SvarCOM keeps itself while a program
// runs (identity/svarcom_layout.h), for the tests of the reader of that
// shell. The value is a layout letter and, after it, a damage letter:
//   R  2024.1 and later: a resident module R of 7Bh paragraphs, a block of
//      its own that R owns and that is named SVARCOM: a copy of TESTSH's PSP
//      (its environment TESTSH's), its own parent, holding the signature
//      words at 0100h, COMSPECPTR at 01CEh, COMSPECBOOT "C:\COMMAND.COM" at
//      01D0h and, while a program runs, TESTSH's errorlevel as LEXCODE at
//      01DFh. TESTSH's PSP names R as its parent, so R is the owning shell
//      of the programs TESTSH runs, as SvarCOM's resident module is of the
//      programs it runs.
//   T  2022.1 to 2023.1: the same fields in a block of 59h paragraphs; R's
//      parent is the shell that started TESTSH, and so is every program's,
//      whose termination address points into R (R:039Eh): TESTSH runs its
//      programs from an int 21h in R while that shell is DOS's current PSP,
//      as those releases' resident module does, so that the programs reach
//      R only through where they return to.
//   U  2022.0: as T, the three fields at 014Ah, 014Ch and 015Bh, a block of
//      69h paragraphs, the programs returning to R:031Ah.
// The same with one mark broken (alone, R's): W a signature word (2018h for
// 2019h), N the name SVARCON, O the block TESTSH's as DOS allocated it, Z a
// byte other than 0 behind COMSPECBOOT (a byte longer), S a block that ends
// before COMSPECBOOT (1Dh paragraphs; U: 14h, before COMSPECPTR too; under
// T and U R's int 21h then lies at 0110h), nothing written past it.
// COMSPEC is last in the environment: moved there when TESTSH starts, and
// after each program. Before each program COMSPECPTR gets the offset of
// COMSPEC's value (0 without one), as SvarCOM's transient part sets it; after
// it, TESTSH "respawns" from the text there as the resident module does:
// when that is not COMSPEC's value, TESTSH prints `testsh: COMSPEC pointer
// lost` and ends with 1, where SvarCOM would fail to load its transient part
// for ever.
// Not with TESTSH_XMS, which makes TESTSH another resident part's child,
// nor with TESTSH_4DOS.
#ifndef TESTSH_SVARCOM_RMOD_H
#define TESTSH_SVARCOM_RMOD_H

#include <stdint.h>

#include "services/dos_services.h"

// After TESTSH has made itself its own parent; `started_by` is the parent
// TESTSH had. 1, or 0 after a message.
int start_svarcom_rmod(Segment started_by);

// Around each program TESTSH runs.
void svarcom_before_program(void);
void svarcom_after_program(void);

// Whether TESTSH runs its programs from R (T and U), and that exec, as the
// DOS services' exec_program_through takes it.
int svarcom_runs_programs(void);
int svarcom_exec(const char *path, const void *parameter_block);

// Before TESTSH ends: frees R, which DOS would not, R being its own.
void end_svarcom_rmod(void);

#endif
