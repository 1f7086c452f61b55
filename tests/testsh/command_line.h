// TESTSH's reading of one command line: the programs of a pipe, each with its
// name, its command tail and its redirections. Pure text work, so the host
// tests can check it; the DOS side lives in run_line.cpp.
#ifndef TESTSH_COMMAND_LINE_H
#define TESTSH_COMMAND_LINE_H

enum {
    // A DOS command tail: a length byte, at most 126 characters, a CR.
    TAIL_TEXT_MAX = 126,
    PATH_TEXT_MAX = 79,
    VALUE_TEXT_MAX = 255,
    PIPE_STAGES_MAX = 4
};

// One program of a command line, every text zero-terminated. An empty
// redirection path means the handle is left as it is.
struct StageCommand {
    char program[PATH_TEXT_MAX + 1];
    char tail[TAIL_TEXT_MAX + 1];
    char input[PATH_TEXT_MAX + 1];
    char output[PATH_TEXT_MAX + 1];
    int append_output;
    char errors[PATH_TEXT_MAX + 1];
};

// Blanks and tabs separate the words of a line.
int is_blank(char c);
const char *skip_blanks(const char *text);

// Cuts `line` in place at every "|" outside double quotes and points
// `stages` at the pieces. Returns how many there are (0 for a blank line), or
// -1 for an empty program beside a bar or more than `max_stages` of them.
int split_pipeline(char *line, char **stages, int max_stages);

// Reads one piece of a pipe: the program name (up to a blank, a tab, "/",
// "<", ">" or a quote), then the tail with "<", ">", ">>" and "2>" and their
// file names taken out; quoted text is copied whole with whatever it holds.
// Trailing blanks of the tail are dropped. Returns 1, or 0 with `*problem`
// naming what is wrong (no program, a name or tail too long, a redirection
// without a file name).
int parse_stage(const char *text, StageCommand *command, const char **problem);

// Looks a variable up: copies its value into `value` (at most `size` - 1
// characters) and returns 1, or returns 0 when it is not set.
typedef int (*VariableLookup)(const char *name, char *value, int size);

// Copies `text` to `out` with every %NAME% replaced by the variable's value
// (nothing when it is not set) and %% by one %; a % without a closing % stays
// as it is. Stops at `size` - 1 characters; returns 0 when it had to cut.
int expand_variables(const char *text, char *out, int size, VariableLookup lookup);

#endif
