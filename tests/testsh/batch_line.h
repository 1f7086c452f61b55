// A line of a batch file, read as COMMAND.COM reads it: every %NAME%
// expanded first (a variable not set gives nothing; %0 to %9 are not
// replaced), an "@" in front keeps the line from being shown while echo is
// on, and a line that starts with ":" is a label, which does nothing.
// Besides the script commands of run_line.h it knows the batch commands the
// manual's recipes use:
//
//   IF [NOT] ERRORLEVEL n COMMAND   the errorlevel n or more
//   IF [NOT] EXIST FILE COMMAND
//   IF [NOT] TEXT1==TEXT2 COMMAND   the words compared as written
//   GOTO LABEL
//   SET NAME=VALUE                  NAME in capitals; SET NAME= takes it out
//   CALL FILE                       a batch file, which comes back; CALL of a
//                                   program runs it
//
// None of them sets the errorlevel, as in COMMAND.COM; with
// TESTSH_CALL_RESETS set, CALL sets it to 0 as FreeCOM's does, for the
// batch file it calls and after the program it calls.
#ifndef TESTSH_BATCH_LINE_H
#define TESTSH_BATCH_LINE_H

void run_batch_text(const char *text);

#endif
