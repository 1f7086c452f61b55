// TESTSH_STD (set): while TESTSH runs a program, the XMS driver, the EMS
// driver and the multiplex interrupt that program reaches return with the
// direction flag set, as foreign code may leave it. TESTSH puts handlers in
// front of them: on int 2Fh, AX=4310h answers an entry point of its own,
// which calls the driver's and returns with DF set, and every other
// function (4DOS's answer among them) goes on to the handler before and
// comes back with DF set in the caller's flags; on int 67h, a handler (in a
// paragraph whose segment holds "EMMXXXX0" at 0Ah, as an EMS driver's device
// header does) calls the one before it and returns with DF set in the
// caller's flags. TESTSH's own calls, made outside the program's run, meet
// none of them.
#ifndef TESTSH_FOREIGN_DIRECTION_H
#define TESTSH_FOREIGN_DIRECTION_H

// Reads TESTSH_STD when TESTSH starts.
void choose_foreign_direction(void);

// Around each program TESTSH runs: the handlers in front, then gone again.
void direction_before_program(void);
void direction_after_program(void);

#endif
