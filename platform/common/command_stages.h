// How a DOS command interpreter reads one command line: the programs of a
// pipe joined by "|", each a program name, the rest as its command tail, and
// "<", ">", ">>" and "2>" redirections wherever they stand. Inside double
// quotes none of | < > is an operator, unless the line is read as SvarCOM
// reads it. Pure text work: the simulated interpreter and TESTSH both read
// their lines with it.
#ifndef ERRSTASH_PLATFORM_COMMON_COMMAND_STAGES_H
#define ERRSTASH_PLATFORM_COMMON_COMMAND_STAGES_H

enum {
    // A DOS command tail: a length byte, at most 126 characters, a CR.
    TAIL_TEXT_MAX = 126,
    PATH_TEXT_MAX = 79
};

// One program of a command line, every text zero-terminated. An empty
// redirection path means the handle is left as it is.
struct CommandStage {
    char program[PATH_TEXT_MAX + 1];  // the name as typed
    char tail[TAIL_TEXT_MAX + 1];     // what follows the name, redirections taken out
    char input[PATH_TEXT_MAX + 1];    // "<"
    char output[PATH_TEXT_MAX + 1];   // ">" or ">>"
    int append_output;                // it was ">>"
    char errors[PATH_TEXT_MAX + 1];   // "2>"
};

// How quotes read. QUOTES_KEEP_OPERATORS, as COMMAND.COM: no | < > inside
// double quotes is an operator, and a redirection's file name is one word.
// QUOTES_KEEP_NOTHING, as SvarCOM (it cuts its line at every one of them):
// every | < > is an operator, quoted or not, and a redirection's file name
// is all up to the next operator, blanks and quotes with it (less the blanks
// around it); an empty one redirects nothing. "2>", which SvarCOM lacks,
// stays for TESTSH's scripts.
enum QuoteRule { QUOTES_KEEP_OPERATORS, QUOTES_KEEP_NOTHING };

// Blanks and tabs separate the words of a line.
int is_blank(char c);
const char *skip_blanks(const char *text);

// Cuts `line` in place at every "|" (outside double quotes, as `rule` has
// them) and points `stages` at the pieces. Returns how many there are (0 for
// a blank line), or -1 for an empty program beside a bar or more than
// `max_stages` of them.
int split_pipeline(char *line, char **stages, int max_stages, QuoteRule rule);

// Reads one piece of a pipe. Redirections come out wherever they stand
// (before the name too), each with the file name after it; "2>" counts only
// at the start of a word. The first word left is the program name (up to a
// blank, a tab, "/" or a quote); the rest is the tail: blanks stay where a
// redirection came out, trailing blanks are dropped, and quoted text is
// copied whole with whatever it holds (under QUOTES_KEEP_OPERATORS). Returns
// 1, or 0 with `*problem` naming what is wrong (no program, a name or tail
// too long, a redirection without a file name where `rule` wants one).
int parse_stage(const char *text, CommandStage *stage, const char **problem, QuoteRule rule);

// SvarCOM's pipe: the line's last "<" feeds the first of its `count` stages
// and its last ">" or ">>" takes the last stage's output; the pipe's files
// serve every other side. Moves the redirections of `stages` so.
void move_redirections_to_pipe_ends(CommandStage *stages, int count);

#endif
