// How the simulated interpreter reads a command line: stages joined by "|",
// each a program name, the rest as its command tail, and "<" / ">" / ">>"
// redirections. Inside double quotes none of | < > is an operator.
#ifndef ERRSTASH_PLATFORM_SIM_COMMAND_STAGES_H
#define ERRSTASH_PLATFORM_SIM_COMMAND_STAGES_H

enum { SIM_COMMAND_TEXT = 128, SIM_MAX_STAGES = 8 };

struct CommandStage {
    char program[SIM_COMMAND_TEXT];  // the name as typed
    char tail[SIM_COMMAND_TEXT];     // what follows the name, redirections taken out
    char input[SIM_COMMAND_TEXT];    // "<" file, or empty
    char output[SIM_COMMAND_TEXT];   // ">" or ">>" file, or empty
    bool append;
};

// Fills up to SIM_MAX_STAGES stages from `text`. Returns their number, 0 for
// a blank line, or -1 for a syntax error: an empty stage around a "|", a
// redirection without a file name, too many stages, or a part too long.
int split_command_stages(const char *text, CommandStage *stages);

#endif
