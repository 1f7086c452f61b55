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

// The block is edited in a copy in the program's own memory, where a scan
// costs a few instructions a byte and a far byte a call each. The copy is
// read in as far as the scans reach (most blocks have room to spare), and
// only the bytes the edit changes go back.
enum { FIRST_LOAD = 256 };

struct NearBlock {
    Segment segment;
    uint16_t capacity;
    uint16_t loaded;  // bytes copied in, from offset 0; two zeros follow them
    uint8_t *bytes;   // capacity + 2 bytes
};

// Copies in twice as much as before, at most the whole block; false when it
// is all in.
static bool load_more(NearBlock *block) {
    if (block->loaded == block->capacity) return false;
    uint32_t want = block->loaded ? (uint32_t)block->loaded * 2 : (uint32_t)FIRST_LOAD;
    if (want > block->capacity) want = block->capacity;
    copy_from_far(block->segment, block->loaded, block->bytes + block->loaded,
                  (uint16_t)(want - block->loaded));
    block->loaded = (uint16_t)want;
    block->bytes[want] = 0;
    block->bytes[want + 1] = 0;
    return true;
}

// The byte at `at` (below the capacity), read in first when needed.
static uint8_t byte_at(NearBlock *block, uint16_t at) {
    while (at >= block->loaded && load_more(block)) {
    }
    return block->bytes[at];
}

// Offset of the zero that ends the string at `at`, inside what is read in;
// the capacity when the block ends first. Four bytes a round: the scan is
// most of what a normal run costs in proportion to the environment.
static uint16_t string_end(NearBlock *block, uint16_t at) {
    for (;;) {
        const uint8_t *p = block->bytes + at;
        while (p[0] && p[1] && p[2] && p[3]) p += 4;
        while (*p) ++p;
        at = (uint16_t)(p - block->bytes);
        if (at < block->loaded || !load_more(block)) return at;
    }
}

// Where the strings end (`used`: the pair of zeros included) and the first
// one that starts with the k bytes of `name` ("=" included), or -1. Only a
// match at the start of a string counts, so MY_ERR_LEVEL= is not taken for
// ERR_LEVEL=. False when no pair of zeros lies inside the capacity.
struct Strings {
    uint16_t used;
    int32_t entry;
    uint16_t entry_length;  // its zero included
};

static bool walk_strings(NearBlock *block, const char *name, uint16_t k, Strings *strings) {
    strings->entry = -1;
    uint16_t at = 0;
    // A zero in the first byte is an empty string unless a second follows.
    if (byte_at(block, 0) == 0) {
        if (byte_at(block, 1) == 0) {
            strings->used = 2;
            return true;
        }
        at = 1;
    }
    for (;;) {
        uint16_t end = string_end(block, at);
        if ((uint32_t)end + 1 >= block->capacity) return false;
        // The zeros behind the loaded bytes are not the block's.
        if (end + 1 == block->loaded) load_more(block);
        if (strings->entry < 0) {
            uint16_t i = 0;
            while (i < k && block->bytes[at + i] == (uint8_t)name[i]) ++i;
            if (i == k) {
                strings->entry = at;
                strings->entry_length = (uint16_t)(end - at + 1);
            }
        }
        at = (uint16_t)(end + 1);
        if (block->bytes[at] == 0) {
            strings->used = (uint16_t)(at + 1);
            return true;
        }
    }
}

// Bytes of such a tail starting at `at`, all of it inside the capacity, or 0.
static uint16_t tail_length(NearBlock *block, uint16_t at) {
    uint16_t capacity = block->capacity;
    if ((uint32_t)at + 2 > capacity) return 0;
    uint16_t strings = (uint16_t)(byte_at(block, at) | byte_at(block, (uint16_t)(at + 1)) << 8);
    if (strings == 0 || strings > TAIL_MAX_STRINGS) return 0;
    uint32_t end = (uint32_t)at + 2;
    for (uint16_t i = 0; i < strings; ++i) {
        uint32_t start = end;
        while (end < capacity && byte_at(block, (uint16_t)end) != 0) ++end;
        if (end == capacity || end == start) return 0;  // unterminated or empty
        ++end;
    }
    return (uint16_t)(end - at);
}

// Moves `length` bytes up to a higher, overlapping address, last byte first.
static void move_up(uint8_t *bytes, uint16_t from, uint16_t to, uint16_t length) {
    for (uint16_t i = length; i > 0; --i) bytes[to + i - 1] = bytes[from + i - 1];
}

// The edit on the copy: the old entry out, the strings behind it closed up,
// the text at the end, the tail behind it. Returns where the changed bytes
// begin; they end at `*changed_end`.
static uint16_t edit_copy(uint8_t *bytes, const Strings *strings, uint16_t tail,
                          const char *text, uint16_t new_length, uint16_t *changed_end) {
    uint16_t used = strings->used;
    uint16_t old_length = strings->entry < 0 ? 0 : strings->entry_length;
    if (strings->entry >= 0) {
        uint16_t entry = (uint16_t)strings->entry;
        copy_and_pad(bytes + entry + old_length, bytes + entry,
                     (uint16_t)(used + tail - old_length - entry), 0);
    }
    uint16_t end = (uint16_t)(used - old_length);
    uint16_t write_at = (uint16_t)(end - 1);
    if (write_at == 1) write_at = 0;  // the block held no string at all
    uint16_t new_end = (uint16_t)(write_at + new_length + 1);
    if (tail) move_up(bytes, end, new_end, tail);
    copy_and_pad((const uint8_t *)text, bytes + write_at, new_length, 1);
    *changed_end = (uint16_t)(new_end + tail);
    return strings->entry >= 0 && strings->entry < write_at ? (uint16_t)strings->entry : write_at;
}

int16_t set_shell_variable(Segment shell, char *text) {
    if (text[0] == 0) return -1;
    uint16_t k = find_end_of(text, "=");
    if (k <= 1) return -1;
    if (find_end_of(text + k, "=") != 0) return -1;
    for (uint16_t i = 0; i < k; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = (char)(text[i] - 'a' + 'A');

    Segment segment = peek_word(shell, PSP_ENVIRONMENT);
    if (segment == 0) return 0;  // no block: never write into the interrupt table
    uint16_t capacity = (uint16_t)(peek_word((Segment)(segment - 1), MCB_SIZE) * PARAGRAPH);
    if (capacity < 2) return 0;
    NearBlock block = {segment, capacity, 0,
                       (uint8_t *)alloc_or_exit((uint16_t)(capacity + 2u))};
    block.bytes[0] = block.bytes[1] = 0;
    int16_t result = 0;
    Strings strings;
    if (walk_strings(&block, text, k, &strings)) {
        uint16_t tail = tail_length(&block, strings.used);
        uint16_t old_length = strings.entry < 0 ? 0 : strings.entry_length;
        uint16_t new_length = (uint16_t)(strlen(text) + 1);
        if ((uint32_t)strings.used + tail + new_length - old_length <= capacity) {
            uint16_t end;
            uint16_t start = edit_copy(block.bytes, &strings, tail, text, new_length, &end);
            copy_to_far(segment, start, block.bytes + start, (uint16_t)(end - start));
            result = 1;
        }
    }
    free(block.bytes);
    return result;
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
