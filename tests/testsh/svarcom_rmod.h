// TESTSH_SVARCOM: TESTSH laid out as SvarCOM 2024.1 and later keeps itself
// while a program runs (identity/svarcom_layout.h), for the tests of the
// reader of that shell:
//   R  a resident module R of 7Bh paragraphs, a block of its own that R
//      owns and that is named SVARCOM: a copy of TESTSH's PSP (its
//      environment TESTSH's), its own parent, holding the signature words
//      at 0100h, COMSPECBOOT "C:\COMMAND.COM" at 01D0h and, while a program
//      runs, TESTSH's errorlevel as LEXCODE at 01DFh. TESTSH's PSP names R
//      as its parent, so R is the owning shell of the programs TESTSH runs,
//      as SvarCOM's resident module is of the programs it runs.
// The same with one mark broken: W a signature word (2018h for 2019h), N
// the name SVARCON, O the block TESTSH's as DOS allocated it, Z a byte
// other than 0 at 01DEh (COMSPECBOOT a byte longer), S a block of 1Dh
// paragraphs, which ends before COMSPECBOOT and LEXCODE (neither written).
// Not with TESTSH_XMS, which makes TESTSH another resident part's child,
// nor with TESTSH_4DOS.
#ifndef TESTSH_SVARCOM_RMOD_H
#define TESTSH_SVARCOM_RMOD_H

// After TESTSH has made itself its own parent. 1, or 0 after a message.
int start_svarcom_rmod(void);

// Before each program TESTSH runs.
void svarcom_before_program(void);

// Before TESTSH ends: frees R, which DOS would not, R being its own.
void end_svarcom_rmod(void);

#endif
