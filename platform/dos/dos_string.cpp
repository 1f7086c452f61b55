// The string and memory functions, plain loops: small beats fast here. A
// fill and a forward copy are string instructions, smaller and faster both
// (ES = DS and DF = 0, as dos_runtime.h has them).
#define ERRSTASH_DOS_STRING_DEFINITIONS
#include <stdint.h>
#include <string.h>

// Texts are runs of bytes up to a zero, memory blocks are counted runs. The larger functions build
// on the smaller: strcat finds the end with strlen and leaves the copying to strcpy, strstr tries
// strncmp at each position, and memmove hands one direction to memcpy. The caller provides a
// destination with enough room.
size_t strlen(const char *text) {
    size_t length = 0;
    while (text[length]) length++;
    return length;
}

int strcmp(const char *a, const char *b) {
    for (; *a && *a == *b; a++, b++) {
    }
    // Unsigned bytes give the order: 80h against 'a' (61h) yields 31, where signed chars would
    // make it negative.
    return (uint8_t)*a - (uint8_t)*b;
}

int strncmp(const char *a, const char *b, size_t length) {
    for (; length; length--, a++, b++)
        if (*a != *b || !*a) return (uint8_t)*a - (uint8_t)*b;
    return 0;
}

char *strcpy(char *destination, const char *source) {
    char *to = destination;
    while ((*to++ = *source++)) {
    }
    return destination;
}

// The result has no closing zero when source fills length: "ab" with length 2 stores just a and b,
// with length 4 also two zeros.
char *strncpy(char *destination, const char *source, size_t length) {
    size_t i = 0;
    for (; i < length && source[i]; i++) destination[i] = source[i];
    for (; i < length; i++) destination[i] = '\0';
    return destination;
}

char *strcat(char *destination, const char *source) {
    strcpy(destination + strlen(destination), source);
    return destination;
}

char *strchr(const char *text, int c) {
    for (;; text++) {
        // Tested before the end check, so c == 0 finds the closing zero.
        if (*text == (char)c) return (char *)text;
        if (!*text) return nullptr;
    }
}

char *strrchr(const char *text, int c) {
    const char *found = nullptr;
    for (;; text++) {
        if (*text == (char)c) found = text;
        if (!*text) return (char *)found;
    }
}

char *strstr(const char *text, const char *part) {
    size_t length = strlen(part);
    for (; *text; text++)
        if (strncmp(text, part, length) == 0) return (char *)text;
    // An empty part matches at once in the loop; only an empty text brings it here.
    return length ? nullptr : (char *)text;
}

void *memcpy(void *destination, const void *source, size_t length) {
    void *to = destination;
    asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(length) : : "memory");
    return destination;
}

// Upward over its source, the copy runs from the last byte down (DF set for
// the move alone).
void *memmove(void *destination, const void *source, size_t length) {
    if (destination <= source) return memcpy(destination, source, length);
    uint8_t *to = (uint8_t *)destination + length - 1;
    const uint8_t *from = (const uint8_t *)source + length - 1;
    asm inline volatile("std\n\t"
                        "rep movsb\n\t"
                        "cld"
                        : "+D"(to), "+S"(from), "+c"(length)
                        :
                        : "memory");
    return destination;
}

// A constant fill and length (the most of them) load as the byte and the
// 16-bit word they are, which the compiler would load as 32 bits.
void *memset(void *destination, int value, size_t length) {
    void *to = destination;
    if (__builtin_constant_p(value) && __builtin_constant_p(length) && length <= 0xFFFF) {
        asm inline volatile("movb %1, %%al\n\t"
                            "movw %2, %%cx\n\t"
                            "rep stosb"
                            : "+D"(to)
                            : "i"((uint8_t)value), "i"((uint16_t)length)
                            : "eax", "ecx", "memory");
        return destination;
    }
    asm inline volatile("rep stosb" : "+D"(to), "+c"(length) : "a"(value) : "memory");
    return destination;
}

int memcmp(const void *a, const void *b, size_t length) {
    const uint8_t *x = (const uint8_t *)a;
    const uint8_t *y = (const uint8_t *)b;
    for (; length; length--, x++, y++)
        if (*x != *y) return *x - *y;
    return 0;
}

void *memchr(const void *block, int c, size_t length) {
    const uint8_t *at = (const uint8_t *)block;
    for (; length; length--, at++)
        if (*at == (uint8_t)c) return (void *)at;
    return nullptr;
}
