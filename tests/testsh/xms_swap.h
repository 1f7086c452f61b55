// TESTSH_XMS: TESTSH laid out as FreeCOM's XMS-swap build (0.84-pre3 to
// 0.86) is, for the tests of a learner that reads such a shell:
//   S  swapped: while a program runs its errorlevel lies only in the XMS copy
//      of its block (the byte in its segment zeroed);
//   L  not swapped this time (CALL /N): the block runs live, the copy stale;
//   H, N, P  a damaged structure (handle 0; a length that is not the size in
//      paragraphs times 16; no PSP copy at the start of the XMS image): the
//      errorlevel then lies in the resident part at the offset (below 0910h),
//      as in a shell that keeps it at its PSP, and the copy holds a stale 0.
// The resident part is a small block R of its own holding a copy of TESTSH's
// PSP, self-parented; TESTSH's PSP, its image, names R as its parent, so R is
// the owning shell of the programs TESTSH runs. R holds, at 08E0h, the code
// of an exec marked with the offset (which may not lie there), and TESTSH's
// termination address points into it while TESTSH runs, since FreeCOM runs
// its programs from its resident part.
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
