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

COLD char *free_name(char drive, const char *prefix, const char *extension) {
    if (strlen(prefix) > MAX_PREFIX || strchr(prefix, '.')) return NULL;
    char *name = (char *)malloc(2 + strlen(prefix) + NUMBER_AND_ZERO + strlen(extension));
    if (!name) return NULL;
    for (uint32_t number = 0; number <= LAST_NUMBER; ++number) {
        sprintf(name, "%c:%s%lu%s", drive, prefix, (unsigned long)number, extension);
        uint16_t attributes;
        int error = file_attributes(name, &attributes);
        if (error == DOS_FILE_NOT_FOUND) return name;
        if (error != 0) break;  // a directory that cannot be searched
    }
    free(name);
    return NULL;
}
