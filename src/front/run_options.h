// The command line: one option argument, e.g. /q+1,RESULT.
#ifndef ERRSTASH_FRONT_RUN_OPTIONS_H
#define ERRSTASH_FRONT_RUN_OPTIONS_H

#include <stdint.h>

// The option character that empties the address table (CP437 alpha).
enum { OPTION_CLEAR = 0xE0 };

struct RunOptions {
    bool child;         // argument began with "/<>": private child mode
    bool quiet;         // Q
    bool no_setenv;     // N
    bool clear;         // alpha
    bool exit_fixed;    // X
    int16_t exit_value;
    int16_t exit_adjust;  // sum of + values minus - values
    uint16_t test_value;  // T
    const char *env_name; // text after ",", or null; points into argv[1]
    bool show_usage;
    const char *out_path; // argv[2] or ""
    const char *in_path;  // argv[3] or ""
};

// Upper-cases argv[1] in place (and rewrites the child prefix). The options
// lie in static storage, which the next call overwrites.
const RunOptions &parse_command_line(int argc, char **argv);

#endif
