#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "services/dos_layout.h"
#include "setenv/environment_block.h"
#include "support/alloc_or_exit.h"
#include "support/eprintf.h"

static const char NO_SPACE[] = "No space to set %s\n";
static const char DEFAULT_NAME[] = "err_level";

// DOS 3.0 and later put a word count (1) and the program's path right after
// the pair of zeros, and some interpreters read it back (FreeCOM 0.79a breaks
// off its next SET when it is overwritten). Counts above this are not a tail.
enum { TAIL_MAX_STRINGS = 8 };

// The block is edited in a copy in the program's own memory, where a scan
// costs a few instructions a byte and a far byte a call each. The copy is
// read in as far as the scans reach (most blocks have room to spare), and
// only the bytes the edit changes go back. Offsets are 16-bit words: a block
// holds less than 64 KiB. The one block being edited lies in static storage
// (services/dos_services.h), set up before each edit.
enum { LOAD_STEP = 256 };

namespace {

struct NearBlock {
    Segment segment;
    uint16_t capacity;
    uint16_t loaded;  // bytes copied in, from offset 0; two zeros follow them
    uint8_t *bytes;   // capacity + 2 bytes
};

NOT_CLEARED NearBlock block;

// The first string that starts with the k bytes of `name` ("=" included):
// only a match at the start of a string counts, so MY_ERR_LEVEL= is not
// taken for ERR_LEVEL=.
struct Entry {
    uint16_t at;
    uint16_t length;  // its zero included; 0: none
};

}  // namespace

// Copies in a step more, at most the whole block. The scans read on from
// the end of what is in, so one step always reaches the byte they want.
static void load_more(void) {
    uint16_t loaded = block.loaded;
    uint16_t want = block.capacity - loaded < LOAD_STEP ? block.capacity : (uint16_t)(loaded + LOAD_STEP);
    copy_from_far(block.segment, loaded, block.bytes + loaded, (uint16_t)(want - loaded));
    block.loaded = want;
    block.bytes[want] = block.bytes[want + 1] = 0;
}

// The byte at `at`, below the capacity and at most at the end of what is in.
static uint8_t byte_at(uint16_t at) {
    if (at >= block.loaded) load_more();
    return block.bytes[at];
}

// Walks the strings to the pair of zeros that closes them, noting the
// entry on the way (left as it is when there is none). Returns the bytes
// they use, the pair included, or 0 when no pair lies inside the capacity.
// This walk is most of what a normal run costs in proportion to the
// environment: four bytes a round, and at a string's end one test unless it
// lies at the end of what is read in.
static uint16_t walk_strings(const char *name, uint16_t k, Entry *entry) {
    const uint8_t *bytes = block.bytes;
    const uint8_t *string = bytes;
    // A zero in the first byte is an empty string, unless a second follows.
    if (byte_at(0) == 0) {
        string = bytes + 1;
        if (byte_at(1) == 0) return 2;
    }
    // A zero before `limit` is the block's, and so is the byte behind it;
    // the zeros behind what is read in are not.
    const uint8_t *limit = bytes + block.loaded - 1;
    const uint8_t *found = nullptr, *found_end = nullptr;
    const uint8_t *p = string;
    for (;;) {
        for (;;) {
            if (!p[0]) break;
            if (!p[1]) { p += 1; break; }
            if (!p[2]) { p += 2; break; }
            if (!p[3]) { p += 3; break; }
            p += 4;
        }
        if (p >= limit) {
            // No pair can start here or later with room for its second zero.
            if ((uint16_t)(p - bytes) + 1u >= block.capacity) return 0;
            load_more();
            limit = bytes + block.loaded - 1;
            if (*p) continue;  // the string goes on in what came in
        }
        if (!found && *string == (uint8_t)name[0]) {
            uint16_t i = 1;
            while (i < k && string[i] == (uint8_t)name[i]) ++i;
            if (i == k) {
                found = string;
                found_end = p;
            }
        }
        string = ++p;
        if (!*p) {
            if (found) {
                entry->at = (uint16_t)(found - bytes);
                entry->length = (uint16_t)(found_end - found + 1);
            }
            return (uint16_t)(p - bytes + 1);
        }
    }
}

// Bytes of such a tail starting at `at`, all of it inside the capacity, or 0.
static uint16_t tail_length(uint16_t at) {
    uint16_t capacity = block.capacity;
    if (capacity - at < 2) return 0;
    uint16_t strings = (uint16_t)(byte_at(at) | byte_at((uint16_t)(at + 1)) << 8);
    if (strings == 0 || strings > TAIL_MAX_STRINGS) return 0;
    uint16_t end = (uint16_t)(at + 2);
    for (uint16_t i = 0; i < strings; ++i) {
        uint16_t start = end;
        while (end < capacity && byte_at(end) != 0) ++end;
        if (end == capacity || end == start) return 0;  // unterminated or empty
        ++end;
    }
    return (uint16_t)(end - at);
}

// A word of the shell's that holds the offset of a string behind the removed
// entry moves down with it.
static void follow_moved_string(Segment shell, uint16_t pointer_at, uint16_t removed_at, uint16_t removed_length,
                                uint16_t strings_end) {
    uint16_t at = peek_word(shell, pointer_at);
    if (at < removed_at + removed_length || at >= strings_end) return;
    at = (uint16_t)(at - removed_length);
    copy_to_far(shell, pointer_at, &at, sizeof at);
}

int16_t set_shell_variable(Segment shell, char *text, uint16_t pointer_at) {
    const char *equals = strchr(text, '=');
    if (!equals || equals == text || strchr(equals + 1, '=')) return -1;
    uint16_t k = (uint16_t)(equals - text + 1);
    for (char *c = text; c <= equals; ++c)
        if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');

    Segment segment = peek_word(shell, PSP_ENVIRONMENT);
    if (segment == 0) return 0;  // no block: never write into the interrupt table
    // The size word is believed only from a memory control block, and only
    // when the block it gives ends where its kind of memory does: a block in
    // conventional memory by A000h, one in upper memory (DOSBox-X loads its
    // shell's environment there from DOS 7 on) by the end of the megabyte.
    // The room to either end, in paragraphs, is a 16-bit word (the end of
    // the megabyte wraps to 0).
    Segment mcb = (Segment)(segment - 1);
    uint8_t signature = peek_byte(mcb, MCB_SIGNATURE);
    uint16_t paragraphs = peek_word(mcb, MCB_SIZE);
    uint16_t room = (uint16_t)((segment < CONVENTIONAL_END ? (uint16_t)CONVENTIONAL_END : 0) - segment);
    if ((signature != 'M' && signature != 'Z') || paragraphs > room) return 0;
    uint16_t capacity = (uint16_t)(paragraphs * PARAGRAPH);
    if (capacity < 2) return 0;
    // DOS keeps an environment under 32 KiB, which the heap holds; a block
    // claiming more than the heap can hold is left as it is, as one without
    // room would be.
    uint8_t *bytes = (uint8_t *)malloc((uint16_t)(capacity + 2));
    if (!bytes) return 0;
    block.segment = segment;
    block.capacity = capacity;
    block.loaded = 0;
    block.bytes = bytes;
    Entry entry = {0, 0};
    uint16_t used = walk_strings(text, k, &entry);
    uint16_t tail = used ? tail_length(used) : 0;
    uint16_t old_length = entry.length;  // 0 when there is none
    uint16_t new_length = (uint16_t)(strlen(text) + 1);
    int16_t result = 0;
    // The strings and the tail lie inside the capacity: what is left of it,
    // with the old entry's bytes, must take the new one.
    if (used && new_length <= capacity - used - tail + old_length) {
        // The old entry out, the strings behind it and the tail closed up,
        // the text last, the tail behind it.
        if (old_length)
            memmove(bytes + entry.at, bytes + entry.at + old_length, used + tail - old_length - entry.at);
        uint16_t end = (uint16_t)(used - old_length);
        uint16_t write_at = (uint16_t)(end - 1);
        if (write_at == 1) write_at = 0;  // the block held no string at all
        uint16_t new_end = (uint16_t)(write_at + new_length + 1);
        memmove(bytes + new_end, bytes + end, tail);
        memcpy(bytes + write_at, text, new_length);
        bytes[new_end - 1] = 0;
        uint16_t first = old_length && entry.at < write_at ? entry.at : write_at;
        copy_to_far(segment, first, bytes + first, (uint16_t)(new_end + tail - first));
        if (pointer_at && old_length) follow_moved_string(shell, pointer_at, entry.at, old_length, used);
        result = 1;
    }
    free(bytes);
    return result;
}

void store_level_variable(Segment shell, const char *env_name, uint8_t level, uint16_t pointer_at) {
    const char *name = env_name ? env_name : DEFAULT_NAME;
    while (*name == ' ' || *name == '\t') ++name;
    uint16_t length = (uint16_t)strlen(name);
    // On the stack: the name comes from the command tail, 127 bytes at most.
    char text[COMMAND_TAIL_AREA + 10];
    if (length >= COMMAND_TAIL_AREA) {
        eprintf(NO_SPACE, name);
        return;
    }
    memcpy(text, name, length);
    text[length] = '=';
    sprintf(text + length + 1, "%u", (unsigned)level);
    if (set_shell_variable(shell, text, pointer_at) == 0) eprintf(NO_SPACE, name);
}
