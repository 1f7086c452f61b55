#include "line_limit.h"

#include <stdio.h>
#include <stdlib.h>

#include "command_stages.h"
#include "own_environment.h"

int line_limit_reached(void)
{
    char text[PATH_TEXT_MAX + 1];
    if (!find_variable("TESTSH_LINES", text, (int)sizeof text))
        return 0;
    long limit = strtol(text, 0, 10);
    if (!find_variable("TESTSH_LOG", text, (int)sizeof text))
        return 0;
    FILE *log = fopen(text, "rb");
    if (!log)
        return limit <= 0;
    long lines = 0;
    int at_start = 1;
    int c;
    while ((c = fgetc(log)) != EOF) {
        if (at_start && c != ' ')
            ++lines;
        at_start = c == '\n';
    }
    fclose(log);
    return lines >= limit;
}
