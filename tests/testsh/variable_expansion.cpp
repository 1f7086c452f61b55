#include "variable_expansion.h"

#include <string.h>

// Appends `count` bytes of `text`; 0 when they did not all fit.
static int append_text(char *out, int *length, int size, const char *text, int count)
{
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
        const char *close = text[0] == '%' ? strchr(text + 1, '%') : 0;
        if (!close) {
            whole = append_text(out, &length, size, text, 1);
            text += 1;
            continue;
        }
        if (close == text + 1) {
            whole = append_text(out, &length, size, "%", 1);
        } else {
            // Static: TESTSH's stack is small (never entered twice at once).
            static char name[NAME_TEXT_MAX + 1];
            static char value[VALUE_TEXT_MAX + 1];
            int name_length = (int)(close - text - 1);
            if (name_length > NAME_TEXT_MAX)
                name_length = NAME_TEXT_MAX;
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
