// `TESTSH FILE`, or `TESTSH` alone: the lines of a script, one after the
// other. A line naming a batch file goes on in that file and never comes
// back, as in COMMAND.COM; CALL runs one and comes back. A batch file's lines
// are shown while echo is on (from its start until ECHO OFF: a blank line,
// the prompt ">" and the line), and with TESTSH_LOG each is logged after two
// blanks.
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

// CALL from a batch file: runs the batch file at `path` (and those it
// chains to), then the caller goes on with its next line. 0 after a
// message: outside a batch file, or nested too deep.
int call_batch(const char *path);

// GOTO: the current batch file goes on after the line ":label" (in any
// case), or ends with "Label not found" when it holds none.
void goto_label(const char *label);

// ECHO ON and ECHO OFF.
void set_echo(int on);
int echo_is_on(void);

// Appends `text` to the file TESTSH_LOG names, after `indent`.
void log_command_line(const char *indent, const char *text);

#endif
