#include "dos_arguments.h"

int split_command_tail(const char *tail, uint16_t length, char *texts,
                       char **arguments, int capacity) {
    int count = 1;
    bool quoted = false;
    bool collecting = false;
    for (uint16_t i = 0; i < length && tail[i] != '\r'; i++) {
        char c = tail[i];
        bool ends = c == '"' || (!quoted && (c == ' ' || c == '\t'));
        if (c == '\\' && i + 1 < length && tail[i + 1] == '"') {
            c = '"';
            ends = false;
            i++;
        }
        if (ends) {
            if (collecting) *texts++ = '\0';
            collecting = false;
            if (c == '"') quoted = !quoted;
            continue;
        }
        if (!collecting) {
            if (count == capacity) break;
            arguments[count++] = texts;
            collecting = true;
        }
        *texts++ = c;
    }
    if (collecting) *texts = '\0';
    return count;
}
