// TESTSH_STUB=offset: TESTSH plays the resident part of an interpreter that
// swaps itself out while a program runs (FreeCOM's XMS-swap build): no byte
// of its segment holds the errorlevel, but the stub byte at `offset` holds
// the exit code of a pipe's stage while the next stage runs, and STUB_CONSTANT
// at every other time. A learner that tests in pipes alone is fooled by it.
#ifndef TESTSH_STUB_BYTE_H
#define TESTSH_STUB_BYTE_H

enum { STUB_CONSTANT = 161 };

// Reads TESTSH_STUB (unset: no stub). 1, or 0 after a message when it is not
// an offset in TESTSH_EL's range apart from the errorlevel's.
int choose_stub(void);

// Before stage `stage` (from 0) of a command line starts; -1 once it ended.
void stub_before_stage(int stage);

#endif
