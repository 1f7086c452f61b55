// Number conversion, the environment and the end of the program.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dos_calls.h"
#include "dos_runtime.h"
#include "shell/dos_layout.h"

static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Base 0 takes 0x... as hexadecimal and 0... as octal, as C says.
unsigned long strtoul(const char *text, char **end, int base) {
    const char *at = text;
    while (is_space(*at)) at++;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+') at++;
    if ((base == 0 || base == 16) && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') &&
        digit_value(at[2]) < 16) {
        at += 2;
        base = 16;
    } else if (base == 0) {
        base = at[0] == '0' ? 8 : 10;
    }
    const char *digits = at;
    uint32_t value = 0;
    for (; digit_value(*at) < base; at++) value = value * (uint32_t)base + (uint32_t)digit_value(*at);
    if (end) *end = (char *)(at == digits ? text : at);
    return negative ? 0u - value : value;
}

long strtol(const char *text, char **end, int base) {
    return (long)strtoul(text, end, base);
}

int atoi(const char *text) { return (int)strtol(text, nullptr, 10); }

int abs(int value) { return value < 0 ? -value : value; }

// The values read so far, each as a "NAME=value" copy, so that every pointer
// getenv returns stays valid: the environment lies in another segment.
struct CachedVariable {
    CachedVariable *next;
    char text[1];
};

static CachedVariable *cached_variables;

static const char *value_in(const char *text, const char *name) {
    size_t length = strlen(name);
    return strncmp(text, name, length) == 0 && text[length] == '=' ? text + length + 1 : nullptr;
}

char *getenv(const char *name) {
    for (CachedVariable *v = cached_variables; v; v = v->next)
        if (const char *value = value_in(v->text, name)) return (char *)value;
    Segment environment = peek_word(own_psp(), PSP_ENVIRONMENT);
    size_t length = strlen(name);
    uint16_t at = 0;
    while (peek_byte(environment, at)) {
        uint16_t start = at;
        bool match = true;
        for (size_t i = 0; i < length; i++)
            if (peek_byte(environment, (uint16_t)(start + i)) != (uint8_t)name[i]) match = false;
        if (peek_byte(environment, (uint16_t)(start + length)) != '=') match = false;
        while (peek_byte(environment, at)) at++;
        at++;
        if (!match) continue;
        CachedVariable *v = (CachedVariable *)malloc(sizeof(CachedVariable) + (uint16_t)(at - start));
        if (!v) return nullptr;
        for (uint16_t i = 0; i < at - start; i++) v->text[i] = (char)peek_byte(environment, (uint16_t)(start + i));
        v->next = cached_variables;
        cached_variables = v;
        return v->text + length + 1;
    }
    return nullptr;
}

void exit(int code) {
    flush_all_streams();
    dos_terminate((uint8_t)code);
}
