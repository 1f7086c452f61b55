// Simulated interpreters in the manner of FreeCOM's XMS-swap build, laid out
// as its 0.84-pre3 to -pre6 versions are: a resident part of 91h paragraphs
// at the PSP, holding at D the XMS driver's entry point, the image's size in
// paragraphs and the move structure of the swap-in (length, XMS handle,
// offset in the XMS block, then handle 0 and the far pointer to the image),
// and the termination hook the PSP's termination address points at, whose
// stack lies 22 bytes below the entry point; and the image, a block of its
// own that begins with a copy of the PSP, which holds everything else.
// Without an XMS driver (never swapped) the PSP's block is the whole image,
// the resident part its start: the hook and D where they are otherwise, the
// entry point 0 and no swap.
#include <string.h>

#include "identity/freecom_layout.h"
#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"

enum {
    RESIDENT_PARAGRAPHS = FREECOM_086_RESIDENT_PARAGRAPHS,
    HOOK_OFFSET = SIM_RESIDENT_HOOK,
    // What FreeCOM keeps ahead of the image in its XMS block, its messages.
    IMAGE_XMS_OFFSET = 0x400
};

static const SimSettings &settings(void) { return sim_machine()->settings; }

// The build's D and image size, as the settings name them.
static uint16_t entry_offset(void) {
    return settings().swap_entry ? settings().swap_entry : (uint16_t)SIM_RESIDENT_ENTRY;
}

static uint16_t image_paragraphs(void) {
    return settings().swap_image_paragraphs ? settings().swap_image_paragraphs
                                            : (uint16_t)SIM_IMAGE_PARAGRAPHS;
}

static uint32_t image_bytes(void) { return (uint32_t)image_paragraphs() * PARAGRAPH; }

static uint16_t handle_field(void) { return (uint16_t)(entry_offset() + FREECOM_LATER_FIELDS.handle); }

static uint16_t xms_offset_field(void) { return (uint16_t)(entry_offset() + FREECOM_LATER_FIELDS.offset); }

// Where the image lies in the XMS block, as the resident part's record says.
static uint8_t *saved_image(Segment interpreter) {
    uint32_t offset = peek_word(interpreter, xms_offset_field()) |
                      (uint32_t)peek_word(interpreter, (uint16_t)(xms_offset_field() + 2)) << 16;
    return sim_xms_block(peek_word(interpreter, handle_field())) + offset;
}

// A resident part of its own at the PSP, the image in another block.
static bool resident_part(void) {
    return settings().shell_swap == SIM_SWAPPED || settings().shell_swap == SIM_NOT_SWAPPED;
}

uint16_t sim_interpreter_paragraphs(void) {
    if (resident_part()) return RESIDENT_PARAGRAPHS;
    if (settings().shell_swap == SIM_NEVER_SWAPPED) return image_paragraphs();
    return SIM_INTERPRETER_PARAGRAPHS;
}

void sim_image_data(uint16_t *first, uint32_t *end) {
    bool plain = settings().shell_swap == SIM_NO_SWAP;
    *first = settings().shell_swap == SIM_NEVER_SWAPPED ? (uint16_t)(RESIDENT_PARAGRAPHS * PARAGRAPH)
                                                        : (uint16_t)PSP_BYTES;
    uint32_t bytes = plain ? (uint32_t)SIM_INTERPRETER_PARAGRAPHS * PARAGRAPH : image_bytes();
    *end = bytes < 0x10000 ? bytes : 0x10000;
}

Segment sim_image_segment(Segment interpreter) {
    return resident_part() ? (Segment)(interpreter + RESIDENT_PARAGRAPHS + 1) : interpreter;
}

// Into XMS, its first bytes the PSP as it stands then. A new image is saved
// at once, as if it had swapped before: what FreeCOM's XMS copy holds when
// it runs a program without swapping.
static Segment save_image(Segment interpreter) {
    Segment image = sim_image_segment(interpreter);
    memcpy(sim_address(image, 0), sim_address(interpreter, 0), 0x100);
    memcpy(saved_image(interpreter), sim_address(image, 0), image_bytes());
    return image;
}

// The hook at HOOK_OFFSET and the shell's termination address on it: mov
// ax,cs; mov ss,ax; mov sp,localStack; mov ds,ax, the earlier form.
static void lay_hook(Segment interpreter) {
    const uint16_t local_stack = (uint16_t)(entry_offset() - FREECOM_LOCAL_STACK_BELOW_ENTRY);
    const uint8_t hook[] = {(uint8_t)FREECOM_MOV_AX_CS, FREECOM_MOV_AX_CS >> 8,
                            (uint8_t)FREECOM_MOV_SS_AX, FREECOM_MOV_SS_AX >> 8,
                            FREECOM_MOV_SP, (uint8_t)local_stack, (uint8_t)(local_stack >> 8),
                            (uint8_t)FREECOM_MOV_DS_AX, FREECOM_MOV_DS_AX >> 8};
    memcpy(sim_address(interpreter, HOOK_OFFSET), hook, sizeof hook);
    sim_put_word(interpreter, PSP_TERMINATE_ADDRESS, HOOK_OFFSET);
    sim_put_word(interpreter, PSP_TERMINATE_ADDRESS + 2, interpreter);
}

bool sim_make_image(Segment interpreter) {
    const uint16_t d = entry_offset();
    const FreecomSwapFields &at = FREECOM_LATER_FIELDS;
    if (settings().shell_swap == SIM_NEVER_SWAPPED) {
        sim_put_word(interpreter, (uint16_t)(d + at.paragraphs), image_paragraphs());
        lay_hook(interpreter);
        return true;
    }
    if (!resident_part()) return true;
    Segment image = sim_allocate(image_paragraphs(), interpreter);
    uint16_t handle = image ? sim_xms_allocate(IMAGE_XMS_OFFSET + image_bytes()) : 0;
    if (!handle) return false;
    sim_put_dword(interpreter, d, SIM_XMS_ENTRY);
    sim_put_word(interpreter, (uint16_t)(d + at.paragraphs), image_paragraphs());
    sim_put_dword(interpreter, (uint16_t)(d + at.length), image_bytes());
    sim_put_word(interpreter, handle_field(), handle);
    sim_put_dword(interpreter, xms_offset_field(), IMAGE_XMS_OFFSET);
    sim_put_word(interpreter, (uint16_t)(d + at.segment), image);
    lay_hook(interpreter);
    save_image(interpreter);
    return true;
}

void sim_release_image(Segment interpreter) {
    if (resident_part()) sim_xms_free(peek_word(interpreter, handle_field()));
}

void sim_swap_out(Segment interpreter) {
    if (settings().shell_swap != SIM_SWAPPED) return;
    Segment image = save_image(interpreter);
    memset(sim_address(image, 0), 0, image_bytes());
    sim_set_block_owner(image, 0);
}

void sim_swap_in(Segment interpreter) {
    if (settings().shell_swap != SIM_SWAPPED) return;
    Segment image = sim_image_segment(interpreter);
    memcpy(sim_address(image, 0), saved_image(interpreter), image_bytes());
    sim_set_block_owner(image, interpreter);
}
