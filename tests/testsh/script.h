// `TESTSH FILE`, or `TESTSH` alone: the lines of a script, one after the
// other. A line naming a batch file goes on in that file and never comes
// back, as in COMMAND.COM; a batch file's lines are shown while echo is on
// (from its start until ECHO OFF: a blank line, the prompt ">" and the line),
// and with TESTSH_LOG each is logged after two blanks.
#ifndef TESTSH_SCRIPT_H
#define TESTSH_SCRIPT_H

// A null `path` reads the script from standard input, to its end. 1 when the
// script was read (whatever its lines did), 0 after a message.
int run_script(const char *path);

// What a line naming a batch file asks for: the rest of the current script
// is dropped and the batch file runs once the line is done.
void chain_to_batch(const char *path);

// Runs the batch file a /C line named, if it named one.
void run_chained_batch(void);

// ECHO ON and ECHO OFF.
void set_echo(int on);

// Appends `text` to the file TESTSH_LOG names, after `indent`.
void log_command_line(const char *indent, const char *text);

#endif
