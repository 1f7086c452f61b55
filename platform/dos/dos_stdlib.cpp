// Number conversion and the end of the program (getenv: dos_getenv.S).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dos_calls.h"
#include "dos_runtime.h"

static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = (char)(c | 0x20);  // A to Z to lower case; no other byte lands on a to z
    return c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99;
}

// The magnitude of the number at `text`, FFFFFFFFh when it does not fit 32
// bits; base 0 takes 0x... as hexadecimal and 0... as octal, as C says.
static uint32_t read_number(const char *text, char **end, int base, bool *negative) {
    const char *at = text;
    while (is_space(*at)) at++;
    *negative = *at == '-';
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
    for (int digit; (digit = digit_value(*at)) < base; at++)
        if (__builtin_mul_overflow(value, (uint32_t)base, &value) ||
            __builtin_add_overflow(value, (uint32_t)digit, &value))
            value = UINT32_MAX;
    if (end) *end = (char *)(at == digits ? text : at);
    return value;
}

// Out of range, both end at their limits, as C says.
unsigned long strtoul(const char *text, char **end, int base) {
    bool negative;
    uint32_t value = read_number(text, end, base, &negative);
    return negative && value != UINT32_MAX ? 0u - value : value;
}

long strtol(const char *text, char **end, int base) {
    bool negative;
    uint32_t value = read_number(text, end, base, &negative);
    uint32_t limit = negative ? (uint32_t)INT32_MAX + 1 : (uint32_t)INT32_MAX;
    if (value > limit) value = limit;
    return (long)(negative ? 0u - value : value);
}

int atoi(const char *text) { return (int)strtol(text, nullptr, 10); }

int abs(int value) { return value < 0 ? -value : value; }

static void (*at_exit)(void);

COLD int atexit(void (*function)(void)) {
    at_exit = function;
    return 0;
}

void exit(int code) {
    if (at_exit) at_exit();
    flush_all_streams();
    dos_terminate((uint8_t)code);
}
