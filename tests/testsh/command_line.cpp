/*
 * Turns one command line into programs to start, working on text alone. split_pipeline cuts the
 * line at its bars, and parse_stage sorts each piece into name, tail and redirections;
 * expand_variables is independent of both and fetches values through the caller's lookup. Results
 * go into fixed buffers: parse_stage refuses text that is too long, whereas expand_variables cuts
 * it and says so.
 */
#include "command_line.h"

#include <string.h>

int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

const char *skip_blanks(const char *text)
{
    while (is_blank(*text))
        ++text;
    return text;
}

static int is_blank_line(const char *text)
{
    return *skip_blanks(text) == '\0';
}

int split_pipeline(char *line, char **stages, int max_stages)
{
    if (is_blank_line(line))
        return 0;
    int count = 0;
    int quoted = 0;
    stages[count++] = line;
    for (char *p = line; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (*p == '|' && !quoted) {
            // Checked before storing, so `stages` is never written past `max_stages`.
            if (count == max_stages)
                return -1;
            *p = '\0';
            stages[count++] = p + 1;
        }
    }
    // Needs the finished cuts: "a||b" yields an empty middle piece, which is refused.
    for (int i = 0; i < count; ++i) {
        if (is_blank_line(stages[i]))
            return -1;
    }
    return count;
}

static int ends_name(char c)
{
    // A slash ends the name, so "PROG/X" gives PROG and the tail "/X"; in file names, slashes and
    // quotes are ordinary characters.
    return c == '\0' || is_blank(c) || c == '/' || c == '<' || c == '>' || c == '"' || c == '|';
}

static int ends_path(char c)
{
    return c == '\0' || is_blank(c) || c == '<' || c == '>' || c == '|';
}

// Copies the word at `*text` into `out`; 0 when it is empty or too long.
static int take_word(const char **text, char *out, int (*ends)(char))
{
    int length = 0;
    const char *p = *text;
    while (!ends(*p)) {
        // Returns before `*text` is moved, so the caller still stands at the word's start and can
        // tell an empty word from one that is too long.
        if (length == PATH_TEXT_MAX)
            return 0;
        out[length++] = *p++;
    }
    out[length] = '\0';
    *text = p;
    return length > 0;
}

// "2>" counts as a redirection only as a word of its own start.
static int starts_error_redirection(const char *start, const char *p)
{
    // In "/A2>X" the 2 belongs to the tail and ">" redirects output. The test for `start` comes
    // first so that the name's last character is not looked at.
    return p[0] == '2' && p[1] == '>' && (p == start || is_blank(p[-1]));
}

int parse_stage(const char *text, StageCommand *command, const char **problem)
{
    // Clears the redirections too, as an empty path means none was given.
    memset(command, 0, sizeof *command);
    const char *p = skip_blanks(text);
    if (!take_word(&p, command->program, ends_name)) {
        *problem = ends_name(*p) ? "missing program name" : "program name too long";
        return 0;
    }
    const char *start = p;
    int length = 0;
    int quoted = 0;
    while (*p) {
        char *target = 0;
        if (!quoted && *p == '<') {
            target = command->input;
            p += 1;
        } else if (!quoted && *p == '>') {
            target = command->output;
            // Set anew at each ">", so with several the last decides both file and mode.
            command->append_output = p[1] == '>';
            p += command->append_output ? 2 : 1;
        } else if (!quoted && starts_error_redirection(start, p)) {
            target = command->errors;
            p += 2;
        }
        if (target) {
            p = skip_blanks(p);
            if (!take_word(&p, target, ends_path)) {
                *problem = ends_path(*p) ? "missing file name" : "file name too long";
                return 0;
            }
            continue;
        }
        if (*p == '"')
            quoted = !quoted;
        if (length == TAIL_TEXT_MAX) {
            *problem = "command line too long";
            return 0;
        }
        // The blank between name and tail is copied too: "PROG /X" has the tail " /X".
        command->tail[length++] = *p++;
    }
    while (length > 0 && is_blank(command->tail[length - 1]))
        --length;
    command->tail[length] = '\0';
    return 1;
}

// Appends `count` bytes of `text`; 0 when they did not all fit.
static int append_text(char *out, int *length, int size, const char *text, int count)
{
    // One byte is held back for the closing zero: with size 10 and length 7, two more characters
    // fit.
    int room = size - 1 - *length;
    int taken = count < room ? count : room;
    memcpy(out + *length, text, (size_t)taken);
    *length += taken;
    return taken == count;
}

int expand_variables(const char *text, char *out, int size, VariableLookup lookup)
{
    int length = 0;
    int whole = 1;
    while (*text && whole) {
        // With X set to 12, "A%X%B%%C%" becomes "A12B%C%"; the last % finds no partner and is
        // copied. Inserted values are not searched for further names.
        const char *close = text[0] == '%' ? strchr(text + 1, '%') : 0;
        if (!close) {
            whole = append_text(out, &length, size, text, 1);
            text += 1;
            continue;
        }
        if (close == text + 1) {
            whole = append_text(out, &length, size, "%", 1);
        } else {
            char name[PATH_TEXT_MAX + 1];
            char value[VALUE_TEXT_MAX + 1];
            int name_length = (int)(close - text - 1);
            // Longer names are clipped to 79 characters before the lookup, to fit the buffer.
            if (name_length > PATH_TEXT_MAX)
                name_length = PATH_TEXT_MAX;
            memcpy(name, text + 1, (size_t)name_length);
            name[name_length] = '\0';
            if (lookup(name, value, (int)sizeof value))
                whole = append_text(out, &length, size, value, (int)strlen(value));
        }
        text = close + 1;
    }
    out[length] = '\0';
    return whole;
}
