#include "command_stages.h"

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

int split_pipeline(char *line, char **stages, int max_stages, QuoteRule rule)
{
    if (is_blank_line(line))
        return 0;
    int count = 0;
    int quoted = 0;
    stages[count++] = line;
    for (char *p = line; *p; ++p) {
        if (*p == '"' && rule == QUOTES_KEEP_OPERATORS) {
            quoted = !quoted;
        } else if (*p == '|' && !quoted) {
            if (count == max_stages)
                return -1;
            *p = '\0';
            stages[count++] = p + 1;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (is_blank_line(stages[i]))
            return -1;
    }
    return count;
}

static int ends_name(char c)
{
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
        if (length == PATH_TEXT_MAX)
            return 0;
        out[length++] = *p++;
    }
    out[length] = '\0';
    *text = p;
    return length > 0;
}

// "2>" counts as a redirection only as a word of its own start: "a2>b"
// sends the output of a program given "a2" to b.
static int starts_error_redirection(const char *start, const char *p)
{
    return p[0] == '2' && p[1] == '>' && (p == start || is_blank(p[-1]));
}

// SvarCOM's file name: all up to the next operator, less the blanks at its
// end; empty is no redirection. 0 when it is too long.
static int take_up_to_operator(const char *start, const char **text, char *out)
{
    const char *p = *text;
    while (*p && *p != '<' && *p != '>' && *p != '|' && !starts_error_redirection(start, p))
        ++p;
    const char *end = p;
    while (end > *text && is_blank(end[-1]))
        --end;
    if (end - *text > PATH_TEXT_MAX)
        return 0;
    memcpy(out, *text, (size_t)(end - *text));
    out[end - *text] = '\0';
    *text = p;
    return 1;
}

// Takes the redirection at `*at` (outside quotes), if one starts there, with
// its file name. Returns 1 when it took one, 0 when none starts there, -1
// with `*problem` set when its file name is missing or too long.
static int take_redirection(const char *start, const char **at, CommandStage *stage,
                            const char **problem, QuoteRule rule)
{
    const char *p = *at;
    char *target;
    if (*p == '<') {
        target = stage->input;
        p += 1;
    } else if (*p == '>') {
        target = stage->output;
        stage->append_output = p[1] == '>';
        p += stage->append_output ? 2 : 1;
    } else if (starts_error_redirection(start, p)) {
        target = stage->errors;
        p += 2;
    } else {
        return 0;
    }
    p = skip_blanks(p);
    if (rule == QUOTES_KEEP_NOTHING) {
        if (!take_up_to_operator(start, &p, target)) {
            *problem = "file name too long";
            return -1;
        }
    } else if (!take_word(&p, target, ends_path)) {
        *problem = ends_path(*p) ? "missing file name" : "file name too long";
        return -1;
    }
    *at = p;
    return 1;
}

int parse_stage(const char *text, CommandStage *stage, const char **problem, QuoteRule rule)
{
    memset(stage, 0, sizeof *stage);
    const char *p = skip_blanks(text);
    int taken;
    while ((taken = take_redirection(text, &p, stage, problem, rule)) == 1)
        p = skip_blanks(p);
    if (taken < 0)
        return 0;
    if (!take_word(&p, stage->program, ends_name)) {
        *problem = ends_name(*p) ? "missing program name" : "program name too long";
        return 0;
    }
    int length = 0;
    int quoted = 0;
    while (*p) {
        if (!quoted) {
            taken = take_redirection(text, &p, stage, problem, rule);
            if (taken < 0)
                return 0;
            if (taken)
                continue;
        }
        if (*p == '"' && rule == QUOTES_KEEP_OPERATORS)
            quoted = !quoted;
        if (length == TAIL_TEXT_MAX) {
            *problem = "command line too long";
            return 0;
        }
        stage->tail[length++] = *p++;
    }
    while (length > 0 && is_blank(stage->tail[length - 1]))
        --length;
    stage->tail[length] = '\0';
    return 1;
}

void move_redirections_to_pipe_ends(CommandStage *stages, int count)
{
    CommandStage *first = &stages[0];
    CommandStage *last = &stages[count - 1];
    for (int i = 1; i < count; ++i) {
        if (stages[i].input[0])
            strcpy(first->input, stages[i].input);
        stages[i].input[0] = '\0';
    }
    for (int i = count - 2; i >= 0; --i) {
        if (stages[i].output[0] && !last->output[0]) {
            strcpy(last->output, stages[i].output);
            last->append_output = stages[i].append_output;
        }
        stages[i].output[0] = '\0';
    }
}
