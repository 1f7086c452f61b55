// Recognising FreeCOM's XMS-swap build by its resident part, from the facts
// of freecom_layout.h, in each of its states: swapped out to XMS, live at
// another segment for one program (CALL /N), and never swapped (no XMS
// driver).
#include "identity/freecom_layout.h"
#include "identity/shell_identity.h"
#include "services/dos_layout.h"

namespace {

const FreecomSwapFields LAYOUTS[] = {FREECOM_LATER_FIELDS, FREECOM_EARLIER_FIELDS};

struct SwapRecord {
    uint16_t paragraphs;
    uint16_t handle;
    uint32_t offset;
    Segment segment;
};

enum {
    // Far above FreeCOM's resident part: a larger block is its whole image.
    RESIDENT_MAX_PARAGRAPHS = 0x100,
    PSP_COPY_BYTES = PSP_PARENT + 2,
    INT_20 = 0x20CD,
    HOOK_BYTES = 9  // up to the stack's offset, in the later form
};

uint16_t word_at(const uint8_t *bytes) {
    uint16_t word;
    __builtin_memcpy(&word, bytes, 2);
    return word;
}

uint32_t dword_at(const uint8_t *bytes) {
    uint32_t dword;
    __builtin_memcpy(&dword, bytes, 4);
    return dword;
}

// A consistent structure behind the entry point at `at_d`; the image is
// longer than the resident part that is its start.
bool read_record(const uint8_t *at_d, uint16_t resident, SwapRecord *record) {
    for (const FreecomSwapFields &layout : LAYOUTS) {
        record->paragraphs = word_at(at_d + layout.paragraphs);
        record->handle = word_at(at_d + layout.handle);
        record->offset = dword_at(at_d + layout.offset);
        record->segment = word_at(at_d + layout.segment);
        if (record->paragraphs > resident && record->handle != 0 &&
            dword_at(at_d + layout.length) == (uint32_t)record->paragraphs * PARAGRAPH)
            return true;
    }
    return false;
}

// D from FreeCOM's own termination address, which it points at its hook in
// the resident part while it runs. Every normal run under a small resident interpreter goes through here, so
// these few bytes decide before anything else is asked; D counts from the
// shell's PSP, and the record must fit in the resident part from 100h.
bool find_entry_offset(Segment shell, uint16_t resident, uint16_t *d) {
    uint16_t relative = (uint16_t)(peek_word(shell, PSP_TERMINATE_ADDRESS + 2) - shell);
    if (relative >= resident) return false;
    uint16_t base = (uint16_t)(relative * PARAGRAPH);
    uint16_t room = (uint16_t)(resident * PARAGRAPH - base);
    uint16_t hook = peek_word(shell, PSP_TERMINATE_ADDRESS);
    uint8_t code[HOOK_BYTES];
    if (hook > room - HOOK_BYTES) return false;
    copy_from_far(shell, (uint16_t)(base + hook), code, HOOK_BYTES);
    const uint8_t *next = code + 2;
    if (word_at(next) == FREECOM_MOV_DS_AX) next += 2;
    if (word_at(code) != FREECOM_MOV_AX_CS || word_at(next) != FREECOM_MOV_SS_AX || next[2] != FREECOM_MOV_SP)
        return false;
    uint32_t at = (uint32_t)base + word_at(next + 3) + FREECOM_LOCAL_STACK_BELOW_ENTRY;
    if (at < 0x100 || at + FREECOM_RECORD_BYTES > (uint32_t)resident * PARAGRAPH) return false;
    *d = (uint16_t)at;
    return true;
}

bool record_at(Segment shell, uint16_t d, uint16_t resident, uint32_t driver, SwapRecord *record) {
    uint8_t bytes[FREECOM_RECORD_BYTES];
    copy_from_far(shell, d, bytes, FREECOM_RECORD_BYTES);
    return dword_at(bytes) == driver && read_record(bytes, resident, record);
}

}  // namespace

int read_swapped_freecom(Segment shell, ShellImage *image) {
    // The block's size as the conventional image has it: at most 1000h
    // paragraphs, searched as one less so that offsets stay 16-bit.
    uint16_t paragraphs = (uint16_t)(image->length / PARAGRAPH);
    uint16_t d;
    if (!find_entry_offset(shell, paragraphs < 0x1000 ? paragraphs : 0x0FFF, &d)) return NOT_THIS_SHELL;
    // A block far larger than a resident part is the whole image, which never
    // swapped out (no XMS driver): its bytes lie at the PSP, and its size is
    // the image's.
    if (paragraphs > RESIDENT_MAX_PARAGRAPHS) {
        image->build_mark = d | (uint32_t)block_paragraphs(shell) << 16;
        return BY_TABLE;
    }
    uint32_t driver = xms_driver();
    NOT_CLEARED static SwapRecord record;
    if (!driver || !record_at(shell, d, paragraphs, driver, &record)) return NOT_THIS_SHELL;
    uint32_t length = (uint32_t)record.paragraphs * PARAGRAPH;
    uint8_t copy[PSP_COPY_BYTES];
    if (!xms_read(record.handle, record.offset, copy, PSP_COPY_BYTES) ||
        word_at(copy) != INT_20 || word_at(copy + PSP_PARENT) != shell ||
        !xms_read(record.handle, record.offset + length - 2, copy, 2))
        return NOT_THIS_SHELL;
    image->length = record.paragraphs < 0x1000 ? length : 0x10000;
    image->build_mark = d | (uint32_t)record.paragraphs << 16;
    // Live there this time: a block of the shell's as long as the image. A
    // shorter one is nothing these facts describe.
    if (record.segment != shell &&
        peek_word((Segment)(record.segment - 1), MCB_OWNER) == shell) {
        if (block_paragraphs(record.segment) < record.paragraphs) return REFUSED;
        image->segment = record.segment;
        return BY_TABLE;
    }
    image->xms_handle = record.handle;
    image->swap_offset = record.offset;
    return BY_TABLE;
}
