#include "argument_splitter.h"

#include "services/dos_services.h"

// The one split under way, in static storage (services/dos_services.h), set
// up by each split.
NOT_CLEARED static struct {
    char *start;  // the argument being collected
    char *end;
    char **arguments;
    int count;
    int max;
} split;

// Ends the argument being collected; an empty one is no argument at all,
// which is what makes "" vanish.
static void end_argument(void) {
    if (split.end == split.start) return;
    if (split.count < split.max) {
        *split.end++ = 0;
        split.arguments[split.count++] = split.start;
    } else {
        split.end = split.start;
    }
    split.start = split.end;
}

int split_arguments(const char *tail, size_t length, char *buffer,
                    char **arguments, int max_arguments) {
    split.start = split.end = buffer;
    split.arguments = arguments;
    split.count = 0;
    split.max = max_arguments;
    bool quoted = false;
    for (size_t i = 0; i < length && tail[i] != '\r'; ++i) {
        char c = tail[i];
        if (c == '\\' && i + 1 < length && tail[i + 1] == '"') {
            *split.end++ = '"';
            ++i;
        } else if (c == '"') {
            end_argument();
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            end_argument();
        } else {
            *split.end++ = c;
        }
    }
    end_argument();
    return split.count;
}
