#include "sim_batch.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "command_stages.h"
#include "sim_files.h"
#include "sim_interpreter.h"

#undef fopen

enum { BATCH_BYTES_MAX = 8192, END_OF_TEXT = 0x1A };

bool sim_is_batch_file(const char *dos_path) {
    size_t length = strlen(dos_path);
    return length >= 4 && strcasecmp(dos_path + length - 4, ".BAT") == 0;
}

// "ECHO OFF" or "ECHO ON": the new state, or -1 for any other line.
static int echo_switch(const char *line) {
    const char *p = skip_blanks(line);
    if (strncasecmp(p, "ECHO", 4) != 0 || !is_blank(p[4])) return -1;
    p = skip_blanks(p + 4);
    if (strcasecmp(p, "OFF") == 0) return 0;
    if (strcasecmp(p, "ON") == 0) return 1;
    return -1;
}

void sim_run_batch(Segment interpreter, uint32_t command, const char *dos_path) {
    char host[4096];
    FILE *file = sim_host_path(dos_path, host, sizeof host) ? fopen(host, "rb") : nullptr;
    if (!file) {
        fputs("Batch file missing\n", stderr);
        return;
    }
    static unsigned batches_started;
    ++batches_started;
    // Read whole first: a line may run a program that rewrites the file.
    char text[BATCH_BYTES_MAX + 1];
    size_t length = fread(text, 1, BATCH_BYTES_MAX, file);
    fclose(file);
    text[length] = 0;
    unsigned started = batches_started;
    bool echo = true;
    for (char *line = text; *line && *line != END_OF_TEXT;) {
        char *end = line + strcspn(line, "\n\x1A");
        char *next = *end == '\n' ? end + 1 : end;
        if (end > line && end[-1] == '\r') --end;
        *end = 0;
        if (echo) {
            printf("\n>%s\n", line);
            fflush(stdout);
        }
        int state = echo_switch(line);
        if (state >= 0)
            echo = state;
        else if (*skip_blanks(line))
            sim_interpret(interpreter, command, line, false);
        // A line that named another batch file ran it in place of this one.
        if (batches_started != started) break;
        line = next;
    }
}
