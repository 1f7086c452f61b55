// The command line: any bytes in up to three arguments. The parser must stay
// inside the argument texts, point only into them, and agree with the option
// rules below, written again here from their description. The usage text
// must name the program from any argument 0.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "front/run_options.h"
#include "front/usage.h"
#include "fuzz_check.h"

namespace {

enum Effect { SET_CLEAR, ADD, SUBTRACT, NAME, SET_NO_SETENV, SET_QUIET, SET_TEST, SET_EXIT, USAGE };

struct OptionRule {
    unsigned char character;
    Effect effect;
};

const OptionRule RULES[] = {
    {0xE0, SET_CLEAR}, {'+', ADD},           {'-', SUBTRACT},  {',', NAME},
    {'N', SET_NO_SETENV}, {'Q', SET_QUIET},  {'T', SET_TEST},  {'X', SET_EXIT},
};

Effect effect_of(unsigned char c) {
    for (const OptionRule &rule : RULES)
        if (rule.character == c) return rule.effect;
    return USAGE;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal text-to-long conversion with a 32-bit long (saturating, as the
// standard conversion does), truncated to 16 bits.
int16_t number_at(const unsigned char *p) {
    while (is_space(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    uint64_t magnitude = 0;
    for (; is_digit(*p); ++p) {
        magnitude = magnitude * 10 + (uint64_t)(*p - '0');
        if (magnitude > 0x80000000u) magnitude = 0x80000001u;  // beyond any long
    }
    int64_t value = negative ? -(int64_t)magnitude : (int64_t)magnitude;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return (int16_t)(uint16_t)(uint32_t)(int32_t)value;
}

struct Expected {
    RunOptions options;
    long env_name_at;  // index into argument 1, or -1 for none
};

// `text` is a writable copy of argument 1; it receives the in-place changes.
Expected reference_parse(int argc, unsigned char *text) {
    Expected e;
    memset(&e, 0, sizeof e);
    e.env_name_at = -1;
    size_t start = 0;
    if (argc > 1) {
        for (unsigned char *p = text; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p = (unsigned char)(*p - 32);
        if (text[0] == '/' && text[1] == '<' && text[2] == '>') {
            e.options.child = true;
            text[2] = '/';
            start = 2;
        }
        if (text[start] != '/') {
            e.options.show_usage = text[start] != 0;
        } else {
            size_t i = start + 1;
            while (text[i]) {
                unsigned char c = text[i];
                int16_t value = text[i + 1] == '-' ? 0 : number_at(text + i + 1);
                size_t next = i + 1;
                while (is_digit(text[next])) ++next;
                Effect effect = effect_of(c);
                RunOptions &o = e.options;
                if (effect == NAME) {
                    e.env_name_at = (long)next;
                    break;
                }
                if (effect == SET_CLEAR) o.clear = true;
                if (effect == ADD) o.exit_adjust = (int16_t)(o.exit_adjust + value);
                if (effect == SUBTRACT) o.exit_adjust = (int16_t)(o.exit_adjust - value);
                if (effect == SET_NO_SETENV) o.no_setenv = true;
                if (effect == SET_QUIET) o.quiet = true;
                if (effect == SET_TEST) o.test_value = (uint16_t)value;
                if (effect == SET_EXIT) {
                    o.exit_fixed = true;
                    o.exit_value = value;
                }
                if (effect == USAGE) o.show_usage = true;
                i = next;
            }
        }
    }
    if (!e.options.child && argc > 2) e.options.show_usage = true;
    return e;
}

char *copy_exactly(const uint8_t *bytes, size_t length) {
    char *copy = (char *)malloc(length + 1);  // no slack: a read past the end is caught
    memcpy(copy, bytes, length);
    copy[length] = 0;
    return copy;
}

const char USAGE_AFTER_NAME[] =
    "  [/qn\xE0" "x#+#-#[,envpara]]   - set errorlevel to environment parameter\n"
    " q=quiet, n=no setenv, \xE0" "=clr addresses, x#=exitcode, +|-#=add exitcode\n"
    " DOS versions learnt:  3.30 4.0 5.0 6.0 6.20 7.10";

// The usage text names the program as argument 0 does after its last
// backslash, without its last "." and what follows. What it shows for an
// empty argument 0, or for a name longer than any DOS path, is its own
// affair: those are only run.
void check_usage(const char *argv0) {
    const char *name = argv0;
    for (const char *p = argv0; *p; ++p)
        if (*p == '\\') name = p + 1;
    const char *dot = strrchr(name, '.');
    size_t name_length = dot ? (size_t)(dot - name) : strlen(name);

    char *shown = nullptr;
    size_t shown_length = 0;
    FILE *real_stdout = stdout;
    stdout = open_memstream(&shown, &shown_length);
    print_usage(argv0);
    fclose(stdout);
    stdout = real_stdout;

    if (argv0[0] && name_length <= 128) {
        size_t rest = sizeof USAGE_AFTER_NAME - 1;
        FUZZ_CHECK(shown_length == name_length + rest && memcmp(shown, name, name_length) == 0 &&
                       memcmp(shown + name_length, USAGE_AFTER_NAME, rest) == 0,
                   "the usage text shows the program's name and the shipped versions");
    }
    free(shown);
}

}  // namespace

// Input: a byte choosing the argument count (1 to 4 with argument 0), the
// argument texts separated by zero bytes, then argument 0 (a program path
// when there is none).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    int argc = 1 + data[0] % 4;
    char *argv[5] = {};
    char *before[5] = {};
    size_t at = 1;
    for (int k = 1; k < argc; ++k) {
        size_t end = at;
        while (end < size && data[end]) ++end;
        argv[k] = copy_exactly(data + (at < size ? at : size), end > at ? end - at : 0);
        before[k] = strdup(argv[k]);
        at = end + 1;
    }
    if (at < size)
        argv[0] = copy_exactly(data + at, strnlen((const char *)data + at, size - at));
    else
        argv[0] = copy_exactly((const uint8_t *)"C:\\ERRSTASH.COM", 15);

    unsigned char *model_text = argc > 1 ? (unsigned char *)strdup(argv[1]) : nullptr;
    Expected e = reference_parse(argc, model_text);
    RunOptions got = parse_command_line(argc, argv);

    FUZZ_CHECK(argc < 2 || strcmp(argv[1], (const char *)model_text) == 0,
               "argument 1 rewritten as the rules say");
    for (int k = 2; k < argc; ++k)
        FUZZ_CHECK(strcmp(argv[k], before[k]) == 0, "later arguments left alone");

    const RunOptions &want = e.options;
    FUZZ_CHECK(got.child == want.child, "child");
    FUZZ_CHECK(got.quiet == want.quiet, "quiet");
    FUZZ_CHECK(got.no_setenv == want.no_setenv, "no_setenv");
    FUZZ_CHECK(got.clear == want.clear, "clear");
    FUZZ_CHECK(got.exit_fixed == want.exit_fixed, "exit_fixed");
    FUZZ_CHECK(!want.exit_fixed || got.exit_value == want.exit_value, "exit_value");
    FUZZ_CHECK(got.exit_adjust == want.exit_adjust, "exit_adjust");
    FUZZ_CHECK(got.test_value == want.test_value, "test_value");
    FUZZ_CHECK(got.show_usage == want.show_usage, "show_usage");

    if (e.env_name_at < 0)
        FUZZ_CHECK(got.env_name == nullptr, "no env_name without a comma");
    else
        FUZZ_CHECK(got.env_name == argv[1] + e.env_name_at, "env_name points behind the comma");

    // Present paths are the arguments themselves; absent ones are empty.
    FUZZ_CHECK(argc > 2 ? got.out_path == argv[2] : got.out_path && !*got.out_path, "out_path");
    FUZZ_CHECK(argc > 3 ? got.in_path == argv[3] : got.in_path && !*got.in_path, "in_path");

    check_usage(argv[0]);

    free(model_text);
    for (int k = 0; k < argc; ++k) {
        free(argv[k]);
        free(before[k]);
    }
    return 0;
}
