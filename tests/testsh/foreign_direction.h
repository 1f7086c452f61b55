// TESTSH_STD (set): while TESTSH runs a program, the XMS driver and the EMS
// driver that program reaches return with the direction flag set, as foreign
// code may leave it. TESTSH puts handlers in front of both: on int 2Fh,
// AX=4310h answers an entry point of its own, which calls the driver's and
// returns with DF set; on int 67h, a handler (in a paragraph whose segment
// holds "EMMXXXX0" at 0Ah, as an EMS driver's device header does) calls the
// one before it and returns with DF set in the caller's flags. Everything
// else goes on to the handlers before them; TESTSH's own calls, made outside
// the program's run, meet neither.
#ifndef TESTSH_FOREIGN_DIRECTION_H
#define TESTSH_FOREIGN_DIRECTION_H

// Reads TESTSH_STD when TESTSH starts.
void choose_foreign_direction(void);

// Around each program TESTSH runs: the handlers in front, then gone again.
void direction_before_program(void);
void direction_after_program(void);

#endif
