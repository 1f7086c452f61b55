// run_command: one command line through the interpreter named by COMSPEC,
// for the learning run that is its only caller.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "learn/learning.h"
#include "learn/learning_protocol.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

enum {
    // The tail (length byte, switch, "c ", text, carriage return) must fit
    // the 128 bytes of the command tail area.
    MAX_COMMAND_TEXT = 123,
    // DOS refuses environments of 32 KiB; interpreters choke far earlier.
    MAX_ENVIRONMENT_COPY = 8192,
    // DOS's own buffers for a path hold 128 bytes with the zero.
    MAX_PATH = 128
};

COLD_DATA static const char COMSPEC_NAME[] = "COMSPEC=";

// Where the own environment's strings end and where COMSPEC's value stands.
struct EnvironmentScan {
    uint16_t strings_length;  // every string with its zero, not the closing zero
    uint16_t comspec_value;   // offset of the value
    uint16_t comspec_length;
    bool has_comspec;
};

COLD static bool starts_with_name(Segment env, uint16_t offset, const char *name) {
    for (uint16_t i = 0; name[i]; ++i)
        if (peek_byte(env, (uint16_t)(offset + i)) != (uint8_t)name[i]) return false;
    return true;
}

// Walks the strings; false when they alone reach the limit of the copy, which
// also keeps a block without its closing zero from being read for ever.
COLD static bool scan_environment(Segment env, EnvironmentScan *scan) {
    memset(scan, 0, sizeof *scan);
    uint16_t offset = 0;
    while (peek_byte(env, offset) != 0) {
        uint16_t start = offset;
        while (peek_byte(env, offset) != 0) {
            if (++offset >= MAX_ENVIRONMENT_COPY) return false;
        }
        ++offset;
        if (!scan->has_comspec && starts_with_name(env, start, COMSPEC_NAME)) {
            scan->has_comspec = true;
            scan->comspec_value = (uint16_t)(start + sizeof COMSPEC_NAME - 1);
            scan->comspec_length = (uint16_t)(offset - 1 - scan->comspec_value);
        }
    }
    scan->strings_length = offset;
    return true;
}

COLD int run_command(const char *text) {
    // A program loaded without an environment has its word 0, which would
    // read the interrupt table.
    Segment env = peek_word(own_psp(), PSP_ENVIRONMENT);
    EnvironmentScan scan;
    if (!env || !scan_environment(env, &scan) || !scan.has_comspec) return -1;

    size_t text_length = strlen(text);
    if (text_length > MAX_COMMAND_TEXT || scan.comspec_length >= MAX_PATH) return -1;

    // The learning mark first, so that no string of the same name ahead of
    // it hides it; then the strings; then the closing zero, the word 1 and
    // the interpreter's path, which DOS also takes from here to run it.
    uint16_t mark_length = learning_mark[0] ? (uint16_t)(strlen(learning_mark) + 1) : 0;
    uint8_t after[3 + MAX_PATH];
    after[0] = 0;
    after[1] = 1;
    after[2] = 0;
    char *path = (char *)after + 3;
    copy_from_far(env, scan.comspec_value, path, scan.comspec_length);
    path[scan.comspec_length] = 0;
    uint16_t after_length = (uint16_t)(3 + scan.comspec_length + 1);
    uint32_t copy_length = (uint32_t)mark_length + scan.strings_length + after_length;
    if (copy_length >= MAX_ENVIRONMENT_COPY) return -1;

    // DOS copies the whole area into the interpreter's PSP: what follows the
    // carriage return must be zeros, not whatever this stack held there.
    uint8_t tail[COMMAND_TAIL_AREA];
    memset(tail, 0, sizeof tail);
    tail[0] = (uint8_t)(text_length + 3);
    tail[1] = (uint8_t)switch_character();
    tail[2] = 'c';
    tail[3] = ' ';
    memcpy(tail + 4, text, text_length);
    tail[4 + text_length] = '\r';

    // The interpreter's environment is built in the block DOS hands it over
    // from, so that the program's own memory holds no copy while it runs.
    Segment block = allocate_block((uint16_t)((copy_length + PARAGRAPH - 1) / PARAGRAPH));
    if (!block) return -1;
    copy_to_far(block, 0, learning_mark, mark_length);
    copy_segment(block, mark_length, env, scan.strings_length);
    copy_to_far(block, (uint16_t)(mark_length + scan.strings_length), after, after_length);

    // What the program printed so far must come out ahead of the interpreter.
    fflush(stdout);
    fflush(stderr);
    int result = exec_program(path, block, tail);
    free_block(block);
    return result;
}
