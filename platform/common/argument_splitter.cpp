#include "argument_splitter.h"

struct Splitter {
    char *start;  // the argument being collected
    char *end;
    char **arguments;
    int count;
    int max;
};

// Ends the argument being collected; an empty one is no argument at all,
// which is what makes "" vanish.
static void end_argument(Splitter *s) {
    if (s->end == s->start) return;
    if (s->count < s->max) {
        *s->end++ = 0;
        s->arguments[s->count++] = s->start;
    } else {
        s->end = s->start;
    }
    s->start = s->end;
}

int split_arguments(const char *tail, size_t length, char *buffer,
                    char **arguments, int max_arguments) {
    Splitter s = {buffer, buffer, arguments, 0, max_arguments};
    bool quoted = false;
    for (size_t i = 0; i < length && tail[i] != '\r'; ++i) {
        char c = tail[i];
        if (c == '\\' && i + 1 < length && tail[i + 1] == '"') {
            *s.end++ = '"';
            ++i;
        } else if (c == '"') {
            end_argument(&s);
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            end_argument(&s);
        } else {
            *s.end++ = c;
        }
    }
    end_argument(&s);
    return s.count;
}
