// TESTSH_CHILD_EL=OFF: the interpreters TESTSH starts keep their errorlevel
// at OFF, as when COMSPEC names another build than the shell that runs the
// batch file. Once TESTSH has taken its own offset from TESTSH_EL, it sets
// TESTSH_EL=OFF in its own environment, which the TESTSHs it starts read;
// its own exec keeps the mark of the offset it started with
// (marked_exec.cpp), so that its fingerprint stays its own and theirs is
// another.
#ifndef TESTSH_CHILD_OFFSET_H
#define TESTSH_CHILD_OFFSET_H

// After choose_errorlevel_offset. 1, or 0 after a message when OFF is not an
// offset TESTSH_EL takes, or the environment has no room for it.
int pass_child_offset(void);

#endif
