#include "script.h"

#include <stdio.h>
#include <string.h>

#include "batch_line.h"
#include "command_stages.h"
#include "run_line.h"

enum {
    SCRIPT_BYTES_MAX = 8192,
    END_OF_TEXT = 0x1A,
    LINE_BYTES_MAX = 255,
    // COPYALL.BAT calling COUNT.BAT is two deep; a runaway CALL ends here.
    CALL_DEPTH_MAX = 4
};

// The whole file is read first, so that no handle of it stays open in the
// programs it runs; each line is run from a copy, so that the text stays as
// read for GOTO's search and the lines after it.
static char script_text[SCRIPT_BYTES_MAX + 1];
static size_t script_length;
static char line_text[LINE_BYTES_MAX + 1];
static char next_batch[PATH_TEXT_MAX + 5];
static int echo_on;
// The batch files under way: the outermost first, the one whose lines run
// last.
static char batch_paths[CALL_DEPTH_MAX][PATH_TEXT_MAX + 5];
static int batch_depth;
// Where the next line starts, once a GOTO has moved it; -1 when none did.
static long jump_to = -1;
static int batch_ended;

void chain_to_batch(const char *path)
{
    strcpy(next_batch, path);
}

void set_echo(int on)
{
    echo_on = on;
}

int echo_is_on(void)
{
    return echo_on;
}

static char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// The file's text into script_text; 0 after a message.
static int read_text(const char *path)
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
    script_length = length;
    return 1;
}

// The offset just past the line that starts at `at`, and that line (without
// its CR LF) in line_text.
static size_t take_line(size_t at)
{
    size_t end = at;
    while (end < script_length && script_text[end] != '\n' && script_text[end] != END_OF_TEXT)
        ++end;
    size_t next = end < script_length && script_text[end] == '\n' ? end + 1 : end;
    if (end > at && script_text[end - 1] == '\r')
        --end;
    size_t length = end - at < (size_t)LINE_BYTES_MAX ? end - at : (size_t)LINE_BYTES_MAX;
    memcpy(line_text, script_text + at, length);
    line_text[length] = '\0';
    return next;
}

void goto_label(const char *label)
{
    if (*label == ':')
        ++label;
    size_t label_length = 0;
    while (label[label_length] && !is_blank(label[label_length]))
        ++label_length;
    for (size_t at = 0; at < script_length && script_text[at] != END_OF_TEXT;) {
        size_t next = take_line(at);
        const char *line = skip_blanks(line_text);
        if (*line == ':') {
            size_t i = 0;
            while (i < label_length && upper(line[1 + i]) == upper(label[i]))
                ++i;
            if (i == label_length && (line[1 + i] == '\0' || is_blank(line[1 + i]))) {
                jump_to = (long)next;
                return;
            }
        }
        at = next;
    }
    printf("Label not found\n");
    batch_ended = 1;
}

// Runs the lines of one file until its end, a line that chains to a batch
// file, or a GOTO to no label. A batch file's lines are read as COMMAND.COM
// reads them (batch_line.h).
static int run_lines(const char *path, int batch)
{
    if (!read_text(path))
        return 0;
    size_t at = 0;
    while (at < script_length && script_text[at] != END_OF_TEXT && !next_batch[0] && !batch_ended) {
        at = take_line(at);
        if (batch) {
            log_command_line("  ", line_text);
            run_batch_text(line_text);
        } else {
            if (echo_on)
                printf("\n>%s\n", line_text);
            run_line(line_text);
        }
        if (jump_to >= 0) {
            at = (size_t)jump_to;
            jump_to = -1;
        }
    }
    batch_ended = 0;
    return 1;
}

// A batch file and those it chains to, as the innermost of the files under
// way; the text of the one that called it read back after.
static void run_batch(const char *path)
{
    strcpy(batch_paths[batch_depth++], path);
    run_lines(batch_paths[batch_depth - 1], 1);
    while (next_batch[0]) {
        strcpy(batch_paths[batch_depth - 1], next_batch);
        next_batch[0] = '\0';
        echo_on = 1;
        run_lines(batch_paths[batch_depth - 1], 1);
    }
    --batch_depth;
}

int call_batch(const char *path)
{
    if (batch_depth == 0 || batch_depth == CALL_DEPTH_MAX) {
        printf("testsh: cannot call %s here\n", path);
        return 0;
    }
    // The caller's echo comes back with its text, as COMMAND.COM keeps it
    // with each batch file.
    int caller_echo = echo_on;
    run_batch(path);
    echo_on = caller_echo;
    return read_text(batch_paths[batch_depth - 1]);
}

void run_chained_batch(void)
{
    static char path[sizeof next_batch];
    while (next_batch[0]) {
        strcpy(path, next_batch);
        next_batch[0] = '\0';
        echo_on = 1;
        run_batch(path);
    }
}

int run_script(const char *path)
{
    echo_on = 0;
    int read = run_lines(path, 0);
    run_chained_batch();
    return read;
}
