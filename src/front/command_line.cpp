#include <stdint.h>
#include <string.h>

#include "front/run_options.h"
#include "learn/learning_protocol.h"

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only a to z change: the clear option's 0xE0 and other code page 437
// letters stay as they are.
static void upper_case(char *text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = (char)(*text - 'a' + 'A');
}

static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value behind an option character. A "-" right behind it gives 0, so
// that /X-3 is X0 followed by -3 rather than X-3. Otherwise it is read as a
// C conversion to a 32-bit long reads it (blanks, a sign, decimal digits,
// saturated at the long's limits), truncated to 16 bits: the magnitude stops
// at 2^31, which a negative value keeps and a positive one takes as 2^31 - 1.
static int16_t option_value(const char *after) {
    if (*after == '-') return 0;
    const char *at = after;
    while (is_space(*at)) ++at;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    const uint32_t limit = 0x80000000u;
    uint32_t magnitude = 0;
    for (; is_digit(*at); ++at) {
        magnitude = magnitude < limit / 10 + 1 ? magnitude * 10 + (uint32_t)(*at - '0') : limit;
        if (magnitude > limit) magnitude = limit;
    }
    if (negative) return (int16_t)(uint16_t)(0u - magnitude);
    return magnitude == limit ? (int16_t)-1 : (int16_t)(uint16_t)magnitude;
}

static void read_options(const char *text, RunOptions *options) {
    const char *at = text + 1;
    while (*at) {
        unsigned char option = (unsigned char)*at++;
        int16_t value = option_value(at);
        while (is_digit(*at)) ++at;
        switch (option) {
        case OPTION_CLEAR: options->clear = true; break;
        case '+': options->exit_adjust = (int16_t)(options->exit_adjust + value); break;
        case '-': options->exit_adjust = (int16_t)(options->exit_adjust - value); break;
        case ',': options->env_name = at; return;
        case 'N': options->no_setenv = true; break;
        case 'Q': options->quiet = true; break;
        case 'T': options->test_value = (uint16_t)value; break;
        case 'X':
            options->exit_fixed = true;
            options->exit_value = value;
            break;
        default: options->show_usage = true; break;
        }
    }
}

// In static storage (services/dos_services.h), cleared by each call.
NOT_CLEARED static RunOptions parsed;

const RunOptions &parse_command_line(int argc, char **argv) {
    memset(&parsed, 0, sizeof parsed);  // every flag false, env_name null
    parsed.out_path = parsed.in_path = "";
    if (argc > 2) parsed.out_path = argv[2];
    if (argc > 3) parsed.in_path = argv[3];

    if (argc > 1) {
        char *text = argv[1];
        upper_case(text);
        // A learning run's copies: /<>... is read as /... from the ">".
        if (text[0] == CHILD_PREFIX[0] && text[1] == CHILD_PREFIX[1] && text[2] == CHILD_PREFIX[2]) {
            parsed.child = true;
            text[2] = '/';
            text += 2;
        }
        if (text[0] == '/')
            read_options(text, &parsed);
        else if (text[0])
            parsed.show_usage = true;
    }
    if (!parsed.child && argc > 2) parsed.show_usage = true;
    return parsed;
}
