#include "script.h"

#include <stdio.h>
#include <string.h>

#include "command_stages.h"
#include "run_line.h"

enum { SCRIPT_BYTES_MAX = 8192, END_OF_TEXT = 0x1A };

// The whole script is read first, so that no handle of it stays open in the
// programs it runs.
static char script_text[SCRIPT_BYTES_MAX + 1];
static char next_batch[PATH_TEXT_MAX + 5];
static int echo_on;

void chain_to_batch(const char *path)
{
    strcpy(next_batch, path);
}

void set_echo(int on)
{
    echo_on = on;
}

// Runs the lines of one file until its end or a line that chains to a batch.
static int run_lines(const char *path, int batch)
{
    FILE *file = path ? fopen(path, "rb") : stdin;
    if (!file) {
        printf("testsh: cannot read %s\n", path);
        return 0;
    }
    size_t length = fread(script_text, 1, SCRIPT_BYTES_MAX + 1, file);
    if (path)
        fclose(file);
    if (length > SCRIPT_BYTES_MAX) {
        printf("testsh: the script is longer than %u bytes\n", (unsigned)SCRIPT_BYTES_MAX);
        return 0;
    }
    script_text[length] = '\0';
    echo_on = batch;
    char *line = script_text;
    while (*line && *line != END_OF_TEXT && !next_batch[0]) {
        char *end = line;
        while (*end && *end != '\n' && *end != END_OF_TEXT)
            ++end;
        char *next = *end == '\n' ? end + 1 : end;
        if (end > line && end[-1] == '\r')
            --end;
        *end = '\0';
        if (batch)
            log_command_line("  ", line);
        if (echo_on)
            printf("\n>%s\n", line);
        if (batch)
            run_batch_line(line);
        else
            run_line(line);
        line = next;
    }
    return 1;
}

void run_chained_batch(void)
{
    static char path[sizeof next_batch];
    while (next_batch[0]) {
        strcpy(path, next_batch);
        next_batch[0] = '\0';
        run_lines(path, 1);
    }
}

int run_script(const char *path)
{
    int read = run_lines(path, 0);
    run_chained_batch();
    return read;
}
