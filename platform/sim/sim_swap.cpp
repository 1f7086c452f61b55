// Simulated interpreters in the manner of FreeCOM's XMS-swap build, laid out
// as its 0.84-pre3 to -pre6 versions are: a resident part of 91h paragraphs
// at the PSP, holding at ENTRY_OFFSET the XMS driver's entry point, the
// image's size in paragraphs and the move structure of the swap-in (length,
// XMS handle, offset in the XMS block, then handle 0 and the far pointer to
// the image), and the termination hook the PSP's termination address points
// at, whose stack lies 22 bytes below the entry point; and the image, a block
// of its own that begins with a copy of the PSP, which holds everything else.
#include <string.h>

#include "identity/freecom_layout.h"
#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"

enum {
    RESIDENT_PARAGRAPHS = FREECOM_086_RESIDENT_PARAGRAPHS,
    ENTRY_OFFSET = 0x0825,
    HOOK_OFFSET = 0x07E0,
    LOCAL_STACK = ENTRY_OFFSET - FREECOM_LOCAL_STACK_BELOW_ENTRY,
    IMAGE_PARAGRAPHS = 0x1000,
    IMAGE_BYTES = IMAGE_PARAGRAPHS * PARAGRAPH,
    // What FreeCOM keeps ahead of it there, its messages, unless the
    // settings name another build's.
    DEFAULT_IMAGE_XMS_OFFSET = 0x400,
    HANDLE_FIELD = ENTRY_OFFSET + FREECOM_LATER_FIELDS.handle,
    XMS_OFFSET_FIELD = ENTRY_OFFSET + FREECOM_LATER_FIELDS.offset
};

// Where the image lies in the XMS block, as the resident part's record says.
static uint8_t *saved_image(Segment interpreter) {
    uint32_t offset = peek_word(interpreter, XMS_OFFSET_FIELD) |
                      (uint32_t)peek_word(interpreter, XMS_OFFSET_FIELD + 2) << 16;
    return sim_xms_block(peek_word(interpreter, HANDLE_FIELD)) + offset;
}

static bool swapping(void) { return sim_machine()->settings.shell_swap != SIM_NO_SWAP; }

uint16_t sim_interpreter_paragraphs(void) {
    return (uint16_t)(swapping() ? (unsigned)RESIDENT_PARAGRAPHS : (unsigned)SIM_INTERPRETER_PARAGRAPHS);
}

Segment sim_image_segment(Segment interpreter) {
    return swapping() ? (Segment)(interpreter + RESIDENT_PARAGRAPHS + 1) : interpreter;
}

// Into XMS, its first bytes the PSP as it stands then. A new image is saved
// at once, as if it had swapped before: what FreeCOM's XMS copy holds when
// it runs a program without swapping.
static Segment save_image(Segment interpreter) {
    Segment image = sim_image_segment(interpreter);
    memcpy(sim_address(image, 0), sim_address(interpreter, 0), 0x100);
    memcpy(saved_image(interpreter), sim_address(image, 0), IMAGE_BYTES);
    return image;
}

bool sim_make_image(Segment interpreter) {
    if (!swapping()) return true;
    uint32_t xms_offset = sim_machine()->settings.swap_image_offset;
    if (!xms_offset) xms_offset = DEFAULT_IMAGE_XMS_OFFSET;
    Segment image = sim_allocate(IMAGE_PARAGRAPHS, interpreter);
    uint16_t handle = image ? sim_xms_allocate(xms_offset + IMAGE_BYTES) : 0;
    if (!handle) return false;
    const uint16_t d = ENTRY_OFFSET;
    const FreecomSwapFields &at = FREECOM_LATER_FIELDS;
    sim_put_dword(interpreter, d, SIM_XMS_ENTRY);
    sim_put_word(interpreter, (uint16_t)(d + at.paragraphs), IMAGE_PARAGRAPHS);
    sim_put_dword(interpreter, (uint16_t)(d + at.length), IMAGE_BYTES);
    sim_put_word(interpreter, HANDLE_FIELD, handle);
    sim_put_dword(interpreter, XMS_OFFSET_FIELD, xms_offset);
    sim_put_word(interpreter, (uint16_t)(d + at.segment), image);
    // mov ax,cs; mov ss,ax; mov sp,localStack; mov ds,ax: the earlier form
    const uint8_t hook[] = {(uint8_t)FREECOM_MOV_AX_CS, FREECOM_MOV_AX_CS >> 8,
                            (uint8_t)FREECOM_MOV_SS_AX, FREECOM_MOV_SS_AX >> 8,
                            FREECOM_MOV_SP, (uint8_t)LOCAL_STACK, (uint8_t)(LOCAL_STACK >> 8),
                            (uint8_t)FREECOM_MOV_DS_AX, FREECOM_MOV_DS_AX >> 8};
    memcpy(sim_address(interpreter, HOOK_OFFSET), hook, sizeof hook);
    sim_put_word(interpreter, PSP_TERMINATE_ADDRESS, HOOK_OFFSET);
    sim_put_word(interpreter, PSP_TERMINATE_ADDRESS + 2, interpreter);
    save_image(interpreter);
    return true;
}

void sim_release_image(Segment interpreter) {
    if (swapping()) sim_xms_free(peek_word(interpreter, HANDLE_FIELD));
}

void sim_swap_out(Segment interpreter) {
    if (sim_machine()->settings.shell_swap != SIM_SWAPPED) return;
    Segment image = save_image(interpreter);
    memset(sim_address(image, 0), 0, IMAGE_BYTES);
    sim_set_block_owner(image, 0);
}

void sim_swap_in(Segment interpreter) {
    if (sim_machine()->settings.shell_swap != SIM_SWAPPED) return;
    Segment image = sim_image_segment(interpreter);
    memcpy(sim_address(image, 0), saved_image(interpreter), IMAGE_BYTES);
    sim_set_block_owner(image, interpreter);
}
