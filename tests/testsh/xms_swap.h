// TESTSH_XMS: TESTSH laid out as FreeCOM's XMS-swap build (0.84-pre3 to
// 0.86) is, for the tests of a learner that reads such a shell:
//   S  swapped: while a program runs its errorlevel lies only in the XMS copy
//      of its block (the byte in its segment zeroed);
//   L  not swapped this time (CALL /N): the block runs live, the copy stale;
//   H, N, P  a damaged structure (handle 0; a length that is not the size in
//      paragraphs times 16; no PSP copy at the start of the XMS image): the
//      errorlevel then lies in the resident part at the offset (below 0910h),
//      as in a shell that keeps it at its PSP, and the copy holds a stale 0;
//   U  never swapped, as without an XMS driver: TESTSH's own block is the
//      whole image, the resident part its start, with the hook and the
//      record (entry point 0) where R holds them, and TESTSH's own
//      termination address on the hook; no R, no XMS.
// The resident part is a small block R of its own holding a copy of TESTSH's
// PSP, self-parented; TESTSH's PSP, its image, names R as its parent, so R is
// the owning shell of the programs TESTSH runs. R holds, at 08E0h, the code
// of an exec, one code whatever the offset (which may not lie there), as
// FreeCOM's builds share theirs (for M, marked with the offset as TESTSH's
// own exec is), and TESTSH's termination address points
// into it while TESTSH runs, since FreeCOM runs its programs from its
// resident part. The image's size, TESTSH's block (TESTSH_BLOCK), tells
// builds apart, as it does FreeCOM 0.86 from 0.85a.
#ifndef TESTSH_XMS_SWAP_H
#define TESTSH_XMS_SWAP_H

// After TESTSH has made itself its own parent. 1, or 0 after a message.
int start_xms_swap(void);

// Around each program TESTSH runs.
void swap_out_for_program(void);
void swap_in_after_program(void);

// Before TESTSH ends: says when its XMS copy is not what it wrote there
// last, and frees it.
void end_xms_swap(void);

#endif
