#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "learn/learning.h"

enum {
    MAX_PREFIX = 5,
    LAST_NUMBER = 65534,
    DOS_FILE_NOT_FOUND = 2,
    NUMBER_AND_ZERO = sizeof "65534"
};

COLD static bool needs_separator(const char *dir) {
    size_t length = strlen(dir);
    if (length == 0) return false;
    char last = dir[length - 1];
    return last != '/' && last != '\\' && last != ':';
}

// The first free name in `dir`, or null when none can be had there.
COLD static char *free_name_in(const char *dir, const char *prefix, const char *extension) {
    size_t size = strlen(dir) + 1 + strlen(prefix) + NUMBER_AND_ZERO + strlen(extension);
    if (size > 0xFFFF) return NULL;
    char *name = (char *)malloc(size);
    if (!name) return NULL;
    const char *separator = needs_separator(dir) ? "\\" : "";
    for (uint32_t number = 0; number <= LAST_NUMBER; ++number) {
        sprintf(name, "%s%s%s%lu%s", dir, separator, prefix, (unsigned long)number, extension);
        uint16_t attributes;
        int error = file_attributes(name, &attributes);
        if (error == DOS_FILE_NOT_FOUND) return name;
        if (error != 0) break;  // a missing or unreadable directory
    }
    free(name);
    return NULL;
}

COLD char *make_temp_name(const char *dir, const char *prefix, const char *extension) {
    if (strlen(prefix) > MAX_PREFIX) return NULL;
    for (const char *p = prefix; *p; ++p)
        if (*p == '.') return NULL;
    // TMP first, then the caller's directory, then the current one (twice).
    for (uint16_t i = 0; i < 4; ++i) {
        const char *in = i == 0 ? getenv("TMP") : i == 1 ? dir : "";
        if (!in) continue;
        char *name = free_name_in(in, prefix, extension);
        if (name) return name;
    }
    return NULL;
}
