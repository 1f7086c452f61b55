#include "batch_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "command_stages.h"
#include "errorlevel_byte.h"
#include "own_environment.h"
#include "run_line.h"
#include "script.h"
#include "services/dos_services.h"
#include "variable_expansion.h"

enum { LINE_TEXT_MAX = 255 };

static char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Whether `text` starts with the command word `word` (in capitals), in any
// case, followed by a blank or the end; then `*rest` is what follows it.
static int takes_word(char *text, const char *word, char **rest)
{
    size_t i = 0;
    for (; word[i]; ++i) {
        if (upper(text[i]) != word[i])
            return 0;
    }
    if (text[i] && !is_blank(text[i]))
        return 0;
    *rest = text + (skip_blanks(text + i) - text);
    return 1;
}

// The length of the word at `text`, up to a blank or the end.
static size_t word_length(const char *text)
{
    size_t length = 0;
    while (text[length] && !is_blank(text[length]))
        ++length;
    return length;
}

// IF's condition at `*text`: 1 or 0, and `*text` moved to the command;
// -1 after a message.
static int condition_holds(char **text)
{
    char *rest;
    int negated = takes_word(*text, "NOT", &rest);
    if (negated)
        *text = rest;
    int holds;
    if (takes_word(*text, "ERRORLEVEL", &rest)) {
        char *end;
        long level = strtol(rest, &end, 10);
        if (end == rest) {
            printf("Syntax error\n");
            return -1;
        }
        holds = errorlevel() >= level;
        *text = end;
    } else if (takes_word(*text, "EXIST", &rest)) {
        static char name[PATH_TEXT_MAX + 1];
        size_t length = word_length(rest);
        if (length == 0 || length > PATH_TEXT_MAX) {
            printf("Syntax error\n");
            return -1;
        }
        memcpy(name, rest, length);
        name[length] = '\0';
        uint16_t attributes;
        holds = file_attributes(name, &attributes) == 0;
        *text = rest + length;
    } else {
        char *equals = strstr(*text, "==");
        if (!equals || word_length(*text) < (size_t)(equals - *text)) {
            printf("Syntax error\n");
            return -1;
        }
        size_t left = (size_t)(equals - *text), right = word_length(equals + 2);
        holds = left == right && memcmp(*text, equals + 2, left) == 0;
        *text = equals + 2 + right;
    }
    *text += skip_blanks(*text) - *text;
    return holds != negated;
}

// NAME=VALUE.
static void set_command(char *text)
{
    char *equals = strchr(text, '=');
    if (equals == text) {
        printf("Syntax error\n");
        return;
    }
    *equals = '\0';
    for (char *p = text; *p; ++p)
        *p = upper(*p);
    if (!set_variable(text, equals + 1))
        printf("Out of environment space\n");
}

// TESTSH_CALL_RESETS: FreeCOM's CALL, which sets the errorlevel to 0 for
// the batch file it calls, and after the program it calls.
static int call_resets(void)
{
    char set[2];
    return find_variable("TESTSH_CALL_RESETS", set, (int)sizeof set);
}

static void call_command(char *text)
{
    static char name[PATH_TEXT_MAX + 1];
    static char path[PATH_TEXT_MAX + 5];
    size_t length = word_length(text);
    if (length > PATH_TEXT_MAX)
        length = PATH_TEXT_MAX;
    memcpy(name, text, length);
    name[length] = '\0';
    if (find_program(name, path)) {
        for (char *p = path; *p; ++p)
            *p = upper(*p);
        if (is_batch_file(path)) {
            if (call_resets())
                set_errorlevel(0);
            call_batch(path);
            return;
        }
    }
    run_batch_line(text);
    if (call_resets())
        set_errorlevel(0);
}

// A command, after any IF in front of it.
static void run_command(char *text)
{
    char *rest;
    if (takes_word(text, "IF", &rest)) {
        if (condition_holds(&rest) == 1 && *rest)
            run_command(rest);
    } else if (takes_word(text, "GOTO", &rest)) {
        goto_label(rest);
    } else if (takes_word(text, "CALL", &rest)) {
        call_command(rest);
    } else if (takes_word(text, "SET", &rest) && strchr(rest, '=')) {
        set_command(rest);
    } else {
        run_batch_line(text);
    }
}

void run_batch_text(const char *text)
{
    static char line[LINE_TEXT_MAX + 1];
    expand_variables(text, line, (int)sizeof line, lookup_variable);
    char *start = line + (skip_blanks(line) - line);
    int shown = echo_is_on();
    if (*start == '@') {
        shown = 0;
        ++start;
    }
    if (*start == ':')
        return;
    if (shown)
        printf("\n>%s\n", start);
    run_command(start);
}
