#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shell/dos_layout.h"
#include "shell/environment_block.h"
#include "support/search.h"

static const char NO_SPACE[] = "No space to set %s\n";
static const char DEFAULT_NAME[] = "err_level";

// DOS 3.0 and later put a word count (1) and the program's path right after
// the pair of zeros, and some interpreters read it back (FreeCOM 0.79a breaks
// off its next SET when it is overwritten). Counts above this are not a tail.
enum { TAIL_MAX_STRINGS = 8 };

// Bytes of such a tail starting at `at`, all of it inside the capacity, or 0.
static uint16_t tail_length(Segment block, uint16_t at, uint16_t capacity) {
    if ((uint32_t)at + 2 > capacity) return 0;
    uint16_t strings = peek_word(block, at);
    if (strings == 0 || strings > TAIL_MAX_STRINGS) return 0;
    uint32_t end = (uint32_t)at + 2;
    for (uint16_t i = 0; i < strings; ++i) {
        uint32_t start = end;
        while (end < capacity && peek_byte(block, (uint16_t)end) != 0) ++end;
        if (end == capacity || end == start) return 0;  // unterminated or empty
        ++end;
    }
    return (uint16_t)(end - at);
}

// Moves `length` bytes up to a higher, overlapping address, last byte first.
static void move_up(Segment block, uint16_t from, uint16_t to, uint16_t length) {
    for (uint16_t i = length; i > 0; --i)
        poke_byte(block, (uint16_t)(to + i - 1), peek_byte(block, (uint16_t)(from + i - 1)));
}

// Offset of the entry that starts with the k bytes of `name` (its "=" included)
// in the first `used` bytes, or -1. Only a match at the start of a string
// counts, so MY_ERR_LEVEL= is not taken for ERR_LEVEL=.
static int32_t find_entry(Segment block, uint16_t used, const char *name, uint16_t k) {
    uint16_t from = 0;
    while (from < used) {
        FarAddress start = {block, from};
        FarAddress found = find_bytes(start, (uint16_t)(used - from), (const uint8_t *)name, k);
        if (is_null(found)) return -1;
        if (found.offset == 0 || peek_byte(block, (uint16_t)(found.offset - 1)) == 0)
            return found.offset;
        from = (uint16_t)(found.offset + 1);
    }
    return -1;
}

static uint16_t far_string_length(Segment block, uint16_t at) {
    uint16_t length = 0;
    while (peek_byte(block, (uint16_t)(at + length)) != 0) ++length;
    return length;
}

int16_t set_shell_variable(Segment shell, char *text) {
    if (text[0] == 0) return -1;
    uint16_t k = find_end_of(text, "=");
    if (k <= 1) return -1;
    if (find_end_of(text + k, "=") != 0) return -1;
    for (uint16_t i = 0; i < k; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = (char)(text[i] - 'a' + 'A');

    Segment block = peek_word(shell, PSP_ENVIRONMENT);
    if (block == 0) return 0;  // no block: never write into the interrupt table
    uint16_t capacity = (uint16_t)(peek_word((Segment)(block - 1), MCB_SIZE) * PARAGRAPH);
    static const uint8_t PAIR[2] = {0, 0};
    FarAddress start = {block, 0};
    FarAddress pair = find_bytes(start, capacity, PAIR, 2);
    if (is_null(pair)) return 0;
    uint16_t used = (uint16_t)(pair.offset + 2);
    uint16_t tail = tail_length(block, used, capacity);

    int32_t entry = find_entry(block, used, text, k);
    uint16_t old_length = entry < 0 ? 0 : (uint16_t)(far_string_length(block, (uint16_t)entry) + 1);
    uint16_t new_length = (uint16_t)(strlen(text) + 1);
    if ((uint32_t)used + tail + new_length - old_length > capacity) return 0;

    if (entry >= 0) {
        FarAddress after = {block, (uint16_t)(entry + old_length)};
        FarAddress at = {block, (uint16_t)entry};
        copy_and_pad(after, at, (uint16_t)(used + tail - old_length - entry), 0);
    }
    uint16_t end = (uint16_t)(used - old_length);
    uint16_t write_at = (uint16_t)(end - 1);
    if (write_at == 1) write_at = 0;  // the block held no string at all
    uint16_t new_end = (uint16_t)(write_at + new_length + 1);
    if (tail) move_up(block, end, new_end, tail);
    FarAddress to = {block, write_at};
    copy_and_pad((const uint8_t *)text, to, new_length, 1);
    return 1;
}

void store_level_variable(Segment shell, const char *env_name, uint8_t level) {
    const char *name = env_name ? env_name : DEFAULT_NAME;
    while (*name == ' ' || *name == '\t') ++name;
    uint16_t length = (uint16_t)strlen(name);
    char *text = (char *)alloc_or_exit((uint16_t)(length + 10));
    copy_and_pad((const uint8_t *)name, (uint8_t *)text, length, 0);
    text[length] = '=';
    sprintf(text + length + 1, "%u", (unsigned)level);
    if (set_shell_variable(shell, text) == 0) fprintf(stderr, NO_SPACE, name);
    free(text);
}
