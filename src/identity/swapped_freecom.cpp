// Recognising FreeCOM's XMS-swap build by its resident part. The facts:
// - Once it has swapped, the shell's block at its PSP holds only the resident
//   part (91h paragraphs in 0.86). The resident part holds the XMS driver's
//   entry point at some offset D and, right behind it, the size of the whole
//   image in paragraphs and the XMS move structure of its swap (length dword
//   at +0 = size x 16):
//     0.84-pre3 to 0.86: size at D+4, structure at D+6, in the direction of
//       the swap-in: the XMS handle at +4, the offset in the XMS block at +6,
//       the segment the image runs at at +0Eh;
//     up to 0.84-pre2: size at D+6, structure at D+8, in the direction of the
//       swap-out: the image's segment at +8, the handle at +0Ah, the offset
//       at +0Ch.
// - While it runs, the shell's own termination address (PSP:0Ah) points at
//   its hook in the resident part, which tells where D lies (below).
// - The image begins with a copy of the shell's PSP.
// - While a program runs the image lives only in XMS. When the shell did not
//   swap out for it (CALL /N), the image runs live at the structure's segment
//   in a block the shell owns, and the XMS copy is stale.

#include "identity/shell_identity.h"
#include "services/dos_layout.h"

namespace {

// Where a layout's fields lie from the entry point's offset D.
struct SwapLayout {
    uint8_t paragraphs;
    uint8_t length;
    uint8_t handle;
    uint8_t offset;
    uint8_t segment;
};

const SwapLayout LAYOUTS[] = {
    {4, 6, 6 + 4, 6 + 6, 6 + 0x0E},    // 0.84-pre3 to 0.86
    {6, 8, 8 + 0x0A, 8 + 0x0C, 8 + 8},  // up to 0.84-pre2
};

struct SwapRecord {
    uint16_t paragraphs;
    uint16_t handle;
    uint32_t offset;
    Segment segment;
};

enum {
    // Far above FreeCOM's resident part; a larger block is no swapped shell,
    // and costs no search.
    RESIDENT_MAX_PARAGRAPHS = 0x100,
    RECORD_BYTES = 8 + 16,  // from D to the end of the later structure
    PSP_COPY_BYTES = PSP_PARENT + 2,
    INT_20 = 0x20CD,
    LOCAL_STACK_BELOW_ENTRY = 22,
    HOOK_BYTES = 9,  // up to the stack's offset, in the later form
    MOV_AX_CS = 0xC88C,
    MOV_DS_AX = 0xD88E,
    MOV_SS_AX = 0xD08E,
    MOV_SP = 0xBC,
    FIRST_XMS_DOS = 3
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

uint16_t block_paragraphs(Segment block) { return peek_word((Segment)(block - 1), MCB_SIZE); }

// A consistent structure behind the entry point at `at_d`; the image is
// longer than the resident part that is its start.
bool read_record(const uint8_t *at_d, uint16_t resident, SwapRecord *record) {
    for (const SwapLayout &layout : LAYOUTS) {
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
// the resident part while it runs: the hook sets up its stack at localStack,
// which lies 22 bytes (its exec's parameter block) below the entry point in
// every version, in the hook's segment. The hook begins
//   0.84-pre7 to 0.86:  mov ax,cs; mov ds,ax; mov ss,ax; mov sp,localStack
//   up to 0.84-pre6:    mov ax,cs; mov ss,ax; mov sp,localStack
// Every normal run under a small resident interpreter goes through here, so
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
    if (word_at(next) == MOV_DS_AX) next += 2;
    if (word_at(code) != MOV_AX_CS || word_at(next) != MOV_SS_AX || next[2] != MOV_SP) return false;
    uint32_t at = (uint32_t)base + word_at(next + 3) + LOCAL_STACK_BELOW_ENTRY;
    if (at < 0x100 || at + RECORD_BYTES > (uint32_t)resident * PARAGRAPH) return false;
    *d = (uint16_t)at;
    return true;
}

bool record_at(Segment shell, uint16_t d, uint16_t resident, uint32_t driver, SwapRecord *record) {
    uint8_t bytes[RECORD_BYTES];
    copy_from_far(shell, d, bytes, RECORD_BYTES);
    return dword_at(bytes) == driver && read_record(bytes, resident, record);
}

}  // namespace

void locate_shell_image(Segment shell, ShellImage *image) {
    conventional_image(shell, image);
    // The block's size as the conventional image has it: a larger block than
    // a resident part reads as no more than 1000h paragraphs, still too many.
    uint16_t resident = (uint16_t)(image->length / PARAGRAPH);
    uint16_t d;
    if (resident > RESIDENT_MAX_PARAGRAPHS || !find_entry_offset(shell, resident, &d)) return;
    // Before DOS 3 no XMS driver exists, and int 2Fh may lead nowhere.
    if ((uint8_t)dos_version() < FIRST_XMS_DOS) return;
    uint32_t driver = xms_driver();
    SwapRecord record;
    if (!driver || !record_at(shell, d, resident, driver, &record)) return;
    uint32_t length = (uint32_t)record.paragraphs * PARAGRAPH;
    uint8_t copy[PSP_COPY_BYTES];
    if (!xms_read(record.handle, record.offset, copy, PSP_COPY_BYTES) ||
        word_at(copy) != INT_20 || word_at(copy + PSP_PARENT) != shell ||
        !xms_read(record.handle, record.offset + length - 2, copy, 2))
        return;
    image->length = record.paragraphs < 0x1000 ? length : 0x10000;
    image->build_mark = record.offset;
    // Live there this time: a block of the shell's as long as the image. A
    // shorter one is nothing these facts describe.
    if (record.segment != shell &&
        peek_word((Segment)(record.segment - 1), MCB_OWNER) == shell) {
        bool live = block_paragraphs(record.segment) >= record.paragraphs;
        image->segment = live ? record.segment : 0;
        if (!live) image->length = 0;
        return;
    }
    image->xms_handle = record.handle;
    image->swap_offset = record.offset;
}
