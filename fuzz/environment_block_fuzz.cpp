// The environment block editor: any block contents, memory control block and
// text, and a word of the shell's that points at a string of the block
// (SvarCOM's COMSPEC pointer). No byte outside the block's capacity changes
// but that word; a refusal (0 or -1) changes nothing at all, and a control
// block that is none ('M' or 'Z') or claims memory past A000h refuses every
// valid text; a success leaves strings and the pair of zeros, with the new
// entry once at the end and the other entries as they were, in order, bar
// the first old copy of the variable, and a word that pointed into one of
// those entries points at the same byte of it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_check.h"
#include "identity/svarcom_layout.h"
#include "setenv/environment_block.h"
#include "sim_machine.h"

namespace {

const Segment SHELL = 0x1000;
const Segment BLOCK = 0x2000;

uint8_t memory_before[SIM_MEMORY_BYTES];
uint8_t expected_block[0x10000];

struct Reference {
    int16_t result;
    uint16_t length;  // of the block's new contents in expected_block, tail included
};

// Each entry the edit keeps: where it started, where it starts now, and
// its length with its zero.
struct KeptString {
    uint32_t from, to, length;
};
KeptString kept[0x8000];
uint32_t kept_count;

// Where the pointer word may lie: nowhere, or where a SvarCOM release keeps it.
const uint16_t POINTER_PLACES[] = {0, SVARCOM_COMSPEC_POINTER,
                                   SVARCOM_2022_BOOT_COMSPEC - (SVARCOM_BOOT_COMSPEC - SVARCOM_COMSPEC_POINTER)};

uint8_t block_byte(uint32_t offset) {
    return memory_before[((uint32_t)BLOCK * 16 + (offset & 0xFFFF)) & (SIM_MEMORY_BYTES - 1)];
}

// DOS 3.0 and later follow the pair with a string count and the program's
// path; the editor keeps up to 8 such non-empty strings behind the block.
uint32_t tail_bytes(uint32_t at, uint32_t capacity) {
    if (at + 2 > capacity) return 0;
    uint32_t strings = block_byte(at) | block_byte(at + 1) << 8;
    if (strings == 0 || strings > 8) return 0;
    uint32_t end = at + 2;
    for (uint32_t i = 0; i < strings; ++i) {
        uint32_t start = end;
        while (end < capacity && block_byte(end) != 0) ++end;
        if (end == capacity || end == start) return 0;
        ++end;
    }
    return end - at;
}

// The edit as a list of strings: drop the first one that starts with the
// name and "=", add `text` at the end, close with the pair.
Reference reference_edit(char *text, uint32_t capacity) {
    Reference r = {-1, 0};
    size_t length = strlen(text);
    const char *equals = strchr(text, '=');
    if (length == 0 || !equals || equals == text || strchr(equals + 1, '=')) return r;
    size_t k = (size_t)(equals - text) + 1;
    for (size_t i = 0; i < k; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = (char)(text[i] - 32);

    r.result = 0;
    uint32_t pair = 0;
    while (pair + 1 < capacity && (block_byte(pair) || block_byte(pair + 1))) ++pair;
    if (pair + 1 >= capacity) return r;
    uint32_t used = pair + 2;
    uint32_t tail = tail_bytes(used, capacity);

    uint32_t out = 0, old_length = 0;
    bool removed = false;
    kept_count = 0;
    for (uint32_t at = 0; at < used - 1;) {  // every string, the empty ones included
        uint32_t end = at;
        while (block_byte(end)) ++end;
        bool is_variable = end - at >= k;
        for (uint32_t i = 0; i < k && is_variable; ++i)
            is_variable = block_byte(at + i) == (uint8_t)text[i];
        if (is_variable && !removed) {
            removed = true;
            old_length = end - at + 1;
        } else {
            // Only the first string can be empty: a zero at offset 0.
            if (end > at) kept[kept_count++] = {at, out, end - at + 1};
            for (uint32_t i = at; i <= end; ++i) expected_block[out++] = block_byte(i);
        }
        at = end + 1;
    }
    if (used + tail + length + 1 - old_length > capacity) return r;
    // Nothing left but that empty string: the new entry starts the block.
    if (out == 1) out = 0;
    memcpy(expected_block + out, text, length + 1);
    out += (uint32_t)length + 1;
    expected_block[out++] = 0;
    for (uint32_t i = 0; i < tail; ++i) expected_block[out++] = block_byte(used + i);
    r.result = 1;
    r.length = (uint16_t)out;
    return r;
}

void lay_out_machine(uint8_t signature, uint16_t size_word, uint8_t fill, uint16_t contents_at,
                     const uint8_t *contents, size_t contents_length, uint16_t pointer_at, uint16_t pointer) {
    sim_attach_private();
    uint8_t *m = sim_machine()->memory;
    uint8_t *psp = sim_address(SHELL, 0);
    psp[0x16] = (uint8_t)SHELL;
    psp[0x17] = (uint8_t)(SHELL >> 8);
    psp[0x2C] = (uint8_t)BLOCK;
    psp[0x2D] = (uint8_t)(BLOCK >> 8);
    uint8_t *mcb = sim_address(BLOCK - 1, 0);
    mcb[0] = signature;
    mcb[1] = (uint8_t)SHELL;
    mcb[2] = (uint8_t)(SHELL >> 8);
    mcb[3] = (uint8_t)size_word;
    mcb[4] = (uint8_t)(size_word >> 8);
    memset(sim_address(BLOCK, 0), fill, 0x10000);
    for (size_t i = 0; i < contents_length && i < 0x10000; ++i)
        *sim_address(BLOCK, (uint16_t)(contents_at + i)) = contents[i];
    if (pointer_at) sim_put_word(SHELL, pointer_at, pointer);
    // Bytes on both sides of the segment, so that a stray write shows.
    for (uint32_t i = 0; i < 0x1000; ++i) {
        m[(uint32_t)(BLOCK - 1) * 16 - 0x1000 + i] = (uint8_t)(0xA5 ^ i);
        m[(uint32_t)BLOCK * 16 + 0x10000 + i] = (uint8_t)(0x5A ^ i);
    }
}

}  // namespace

// Input: the MCB's size word, the text's length, a fill byte for the
// segment, where the contents go, the MCB's signature byte, where the
// pointer word lies (POINTER_PLACES, modulo 3) and its value, the text, then
// the contents.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 10) return 0;
    uint16_t size_word = fuzz_word(data, size, 0);
    size_t text_length = data[2];
    uint8_t fill = data[3];
    uint16_t contents_at = fuzz_word(data, size, 4);
    uint8_t signature = data[6];
    uint16_t pointer_at = POINTER_PLACES[data[7] % 3];
    uint16_t pointer = fuzz_word(data, size, 8);
    size_t at = 10;
    if (text_length > size - at) text_length = size - at;
    const uint8_t *text_bytes = data + at;
    const uint8_t *contents = text_bytes + text_length;
    size_t contents_length = size - at - text_length;

    lay_out_machine(signature, size_word, fill, contents_at, contents, contents_length, pointer_at, pointer);
    memcpy(memory_before, sim_machine()->memory, SIM_MEMORY_BYTES);

    size_t n = strnlen((const char *)text_bytes, text_length);
    char *text = (char *)malloc(n + 1);  // exact size: a read past the end is caught
    memcpy(text, text_bytes, n);
    text[n] = 0;
    char *model_text = strdup(text);
    char *text_before = strdup(text);

    bool trusted = (signature == 'M' || signature == 'Z') && (uint32_t)BLOCK + size_word <= 0xA000;
    uint32_t capacity = trusted ? (uint16_t)(size_word * 16) : 0;
    Reference want = reference_edit(model_text, capacity);
    int16_t got = set_shell_variable(SHELL, text, pointer_at);

    FUZZ_CHECK(got == want.result, "result agrees with the reference edit");
    FUZZ_CHECK(strcmp(text, want.result == -1 ? text_before : model_text) == 0,
               "only the name is upper-cased, and only for a valid assignment");

    const uint8_t *now = sim_machine()->memory;
    uint32_t block_start = (uint32_t)BLOCK * 16;
    if (got != 1) {
        FUZZ_CHECK(memcmp(now, memory_before, SIM_MEMORY_BYTES) == 0,
                   "a refused edit leaves memory byte-identical");
    } else {
        // The pointer word as it is now, then as it was, so that the rest
        // compares whole.
        uint32_t word_at = (uint32_t)SHELL * 16 + pointer_at;
        uint16_t pointer_now = (uint16_t)(now[word_at] | now[word_at + 1] << 8);
        if (pointer_at) sim_put_word(SHELL, pointer_at, pointer);
        FUZZ_CHECK(memcmp(now, memory_before, block_start) == 0 &&
                       memcmp(now + block_start + capacity, memory_before + block_start + capacity,
                              SIM_MEMORY_BYTES - block_start - capacity) == 0,
                   "nothing outside the block's capacity changed but the pointer word");
        FUZZ_CHECK(want.length <= capacity, "the reference edit fits");
        FUZZ_CHECK(memcmp(now + block_start, expected_block, want.length) == 0,
                   "the block holds the other entries in order, then the new one, then the pair");
        for (uint32_t i = 0; pointer_at && i < kept_count; ++i) {
            const KeptString &string = kept[i];
            if (pointer < string.from || pointer >= string.from + string.length) continue;
            FUZZ_CHECK(pointer_now == string.to + (pointer - string.from),
                       "a pointer into an entry kept points at the same byte of it");
        }
    }
    free(text);
    free(model_text);
    free(text_before);
    return 0;
}
