/*
 * Cuts a command line at each "|" outside quotes and breaks every piece into a program name, a
 * tail and redirection files. split_command_stages finds the cuts and hands each range to
 * parse_stage, which first gathers all text that isn't a redirection and only then separates name
 * from tail, so a redirection may even precede the name. A failure at any depth ends the whole
 * split with -1, and stages already filled then mean nothing.
 */
#include "command_stages.h"

#include <string.h>

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Holds at most 127 characters, since the last byte of a field is kept for the closing zero.
static bool append_char(char *field, char c) {
    size_t n = strlen(field);
    if (n + 1 >= SIM_COMMAND_TEXT) return false;
    field[n] = c;
    field[n + 1] = 0;
    return true;
}

// One stage, text[begin, end): the redirections come out wherever they stand
// (outside quotes); what is left is the name and its tail.
static bool parse_stage(const char *text, size_t begin, size_t end, CommandStage *stage) {
    memset(stage, 0, sizeof *stage);
    char rest[SIM_COMMAND_TEXT] = "";
    bool quoted = false;
    size_t i = begin;
    while (i < end) {
        char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted || (c != '<' && c != '>')) {
            if (!append_char(rest, c)) return false;
            ++i;
            continue;
        }
        char *target = c == '<' ? stage->input : stage->output;
        if (c == '>' && i + 1 < end && text[i + 1] == '>') {
            stage->append = true;
            ++i;
        }
        ++i;
        while (i < end && is_blank(text[i])) ++i;
        target[0] = 0;
        while (i < end && !is_blank(text[i]) && text[i] != '<' && text[i] != '>') {
            if (!append_char(target, text[i])) return false;
            ++i;
        }
        if (!target[0]) return false;
    }

    const char *p = rest;
    while (is_blank(*p)) ++p;
    // A slash or quote ends the name as a blank does: "PROG/X" gives the name PROG and the tail
    // "/X".
    size_t name_length = strcspn(p, " \t/\"");
    if (name_length == 0) return false;
    memcpy(stage->program, p, name_length);
    stage->program[name_length] = 0;
    strcpy(stage->tail, p + name_length);
    return true;
}

static bool is_blank_text(const char *text, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
        if (!is_blank(text[i])) return false;
    return true;
}

int split_command_stages(const char *text, CommandStage *stages) {
    size_t length = strlen(text);
    if (is_blank_text(text, 0, length)) return 0;
    int count = 0;
    size_t begin = 0;
    bool quoted = false;
    // i runs one past the text so that its end closes the last stage: "A|B" yields [0,1) at i = 1
    // and [2,3) at i = 3.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] == '"') quoted = !quoted;
        if (i < length && (quoted || text[i] != '|')) continue;
        if (count == SIM_MAX_STAGES || is_blank_text(text, begin, i) ||
            !parse_stage(text, begin, i, &stages[count]))
            return -1;
        ++count;
        begin = i + 1;
    }
    return count;
}
