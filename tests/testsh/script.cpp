#include "script.h"

#include <stdio.h>

#include "run_line.h"

enum { SCRIPT_BYTES_MAX = 8192, END_OF_TEXT = 0x1A };

// The whole script is read first, so that no handle of it stays open in the
// programs it runs.
static char script_text[SCRIPT_BYTES_MAX + 1];

int run_script(const char *path)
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
    char *line = script_text;
    while (*line && *line != END_OF_TEXT) {
        char *end = line;
        while (*end && *end != '\n' && *end != END_OF_TEXT)
            ++end;
        char *next = *end == '\n' ? end + 1 : end;
        if (end > line && end[-1] == '\r')
            --end;
        *end = '\0';
        run_line(line);
        line = next;
    }
    return 1;
}
