#include "xms_swap.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dos_calls.h"
#include "errorlevel_byte.h"
#include "far_word.h"
#include "identity/freecom_layout.h"
#include "own_environment.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "variable_expansion.h"
#include "xms_function.h"
#include "xms_move.h"

enum {
    RESIDENT_PARAGRAPHS = FREECOM_086_RESIDENT_PARAGRAPHS,
    HOOK_OFFSET = 0x0700,        // R's termination hook, which names...
    ENTRY_OFFSET = 0x0731,       // ...where R holds the entry point: not 0.86's
    LOCAL_STACK = ENTRY_OFFSET - FREECOM_LOCAL_STACK_BELOW_ENTRY,
    CANEXIT = ENTRY_OFFSET + 22,
    EXEC_OFFSET = 0x08E0,        // where R holds the code of its exec...
    EXEC_BYTES = 18,             // ...an int 21h and the 16 bytes after it
    RESIDENT_BYTES = RESIDENT_PARAGRAPHS * 16,
    CHUNK = 512
};

// The resident record: the entry point, the image's size in paragraphs and
// the move structure of the swap-in (XMS to the image).
struct __attribute__((packed)) ResidentRecord {
    uint32_t entry;
    uint16_t paragraphs;
    XmsMove swap_in;
};

static char mode;
static Segment resident;
static uint32_t termination;  // TESTSH's own, while R stands in for it
static uint16_t handle;
static uint32_t image_bytes;
static uint16_t copy_sum;
static uint16_t sum_of(const uint8_t *bytes, uint16_t length, uint16_t sum)
{
    for (uint16_t i = 0; i < length; ++i)
        sum = (uint16_t)(sum + bytes[i]);
    return sum;
}

// TESTSH's whole block into the XMS block, through function 0Bh; the sum of
// the bytes, read back, is what end_xms_swap checks.
static uint16_t xms_copy_sum(void)
{
    static uint8_t chunk[CHUNK];
    uint16_t sum = 0;
    for (uint32_t at = 0; at < image_bytes; at += CHUNK) {
        if (!xms_read(handle, at, chunk, CHUNK))
            return (uint16_t)~copy_sum;
        sum = sum_of(chunk, CHUNK, sum);
    }
    memset(chunk, 0, sizeof chunk);
    return sum;
}

static void save_image(void)
{
    XmsMove move = {image_bytes, 0, (uint32_t)own_psp() << 16, handle, 0, 0};
    uint16_t dx = 0;
    xms_function(0x0B00, &dx, &move);
    if (mode == 'P') {
        static const uint8_t zeros[2] = {0, 0};
        XmsMove spoil = {2, 0, (uint32_t)own_psp() << 16 | (uint16_t)(uintptr_t)zeros, handle, 0, 0};
        xms_function(0x0B00, &dx, &spoil);
    }
    copy_sum = xms_copy_sum();
}

static int refuse(const char *why)
{
    printf("testsh: TESTSH_XMS: %s\n", why);
    return 0;
}

__attribute__((noinline)) int start_xms_swap(void)
{
    char text[VALUE_TEXT_MAX + 1];
    if (!find_variable("TESTSH_XMS", text, (int)sizeof text) || !text[0])
        return 1;
    mode = text[0];
    if (text[1] || !strchr("SLHNPMU", mode))
        return refuse("S, L, H, N, P, M or U");
    uint16_t offset = errorlevel_offset_in_use();
    if ((offset >= EXEC_OFFSET && offset < EXEC_OFFSET + EXEC_BYTES) ||
        (offset >= HOOK_OFFSET && offset < ENTRY_OFFSET + sizeof(ResidentRecord)))
        return refuse("the offset lies on R's code or record");
    // M plays an interpreter that needs no XMS, with or without a driver;
    // U FreeCOM as it runs without one.
    bool uses_xms = mode != 'M' && mode != 'U';
    uint32_t entry = uses_xms ? find_xms_entry() : 0;
    if (uses_xms && !entry)
        return refuse("no XMS driver");
    Segment image = own_psp();
    uint16_t paragraphs = block_paragraphs(image);
    image_bytes = (uint32_t)paragraphs * PARAGRAPH;
    // FreeCOM points its own termination address at its hook, whose stack
    // lies below the entry point (0.86's code: mov ax,cs; mov ds,ax; mov
    // ss,ax; mov sp,localStack; dec byte [canexit]).
    const uint8_t hook[] = {(uint8_t)FREECOM_MOV_AX_CS, FREECOM_MOV_AX_CS >> 8,
                            (uint8_t)FREECOM_MOV_DS_AX, FREECOM_MOV_DS_AX >> 8,
                            (uint8_t)FREECOM_MOV_SS_AX, FREECOM_MOV_SS_AX >> 8,
                            FREECOM_MOV_SP, (uint8_t)LOCAL_STACK, (uint8_t)(LOCAL_STACK >> 8),
                            0xFE, 0x0E, (uint8_t)CANEXIT, (uint8_t)(CANEXIT >> 8)};
    copy_from_far(image, PSP_TERMINATE_ADDRESS, &termination, sizeof termination);
    if (mode == 'U') {
        // The resident part is the image's start: the record (no driver, no
        // swap) and the hook in TESTSH's own block, its programs returning
        // into TESTSH's own exec.
        ResidentRecord record = {0, paragraphs, {0, 0, 0, 0, 0, 0}};
        copy_to_far(image, ENTRY_OFFSET, &record, sizeof record);
        copy_to_far(image, HOOK_OFFSET, hook, sizeof hook);
        const uint16_t hook_address[2] = {HOOK_OFFSET, image};
        copy_to_far(image, PSP_TERMINATE_ADDRESS, hook_address, sizeof hook_address);
        return 1;
    }
    uint16_t kilobytes = (uint16_t)((image_bytes + 1023) / 1024);
    int32_t block = dos_allocate(RESIDENT_PARAGRAPHS);
    if (block < 0 || (uses_xms && xms_function(0x0900, &kilobytes, 0) != 1))
        return refuse("no memory");
    handle = uses_xms ? kilobytes : 0;
    resident = (Segment)block;
    static uint8_t bytes[PSP_BYTES];
    copy_from_far(image, 0, bytes, PSP_BYTES);
    copy_to_far(resident, 0, bytes, PSP_BYTES);
    for (uint16_t at = PSP_BYTES; at < RESIDENT_BYTES; ++at)
        poke_byte(resident, at, 0);
    put_word(resident, PSP_PARENT, resident);
    put_word(image, PSP_PARENT, resident);
    ResidentRecord record = {entry, paragraphs, {image_bytes, handle, 0, 0, 0, image}};
    if (mode == 'H')
        record.swap_in.source_handle = 0;
    if (mode == 'N')
        record.swap_in.length += PARAGRAPH;
    if (uses_xms) {
        copy_to_far(resident, ENTRY_OFFSET, &record, sizeof record);
        copy_to_far(resident, HOOK_OFFSET, hook, sizeof hook);
        const uint16_t hook_address[2] = {HOOK_OFFSET, resident};
        copy_to_far(resident, PSP_TERMINATE_ADDRESS, hook_address, sizeof hook_address);
    }
    // FreeCOM runs its programs from its resident part, so an owning shell's
    // exec return lies in R's code, TESTSH's image, R's child, returning
    // there until TESTSH ends: an int 21h and nops, the same for every
    // offset, as FreeCOM's builds share it; for M, another interpreter, the
    // code after the int 21h marked with the offset as TESTSH's own exec is
    // (marked_exec.cpp).
    uint8_t code[EXEC_BYTES];
    memset(code, 0x90, sizeof code);  // nop
    const uint8_t marked_return[] = {0xCD, 0x21, 0xEB, 0x02, (uint8_t)offset, (uint8_t)(offset >> 8)};
    memcpy(code, marked_return, mode == 'M' ? sizeof marked_return : 2);
    copy_to_far(resident, EXEC_OFFSET, code, sizeof code);
    const uint16_t return_address[2] = {EXEC_OFFSET + 2, resident};
    copy_to_far(image, PSP_TERMINATE_ADDRESS, return_address, sizeof return_address);
    if (uses_xms)
        save_image();
    return 1;
}

// Swapped: the copy holds the level, the segment a zero, and the level comes
// back from the copy, as FreeCOM's swap-in brings back everything. Damaged:
// the resident part holds it meanwhile. Live: the image's block becomes the
// resident part's, as FreeCOM allocates it. Never swapped: nothing moves.
// No other copy of the level is kept anywhere in TESTSH's segment, where a
// learner would find it.
__attribute__((noinline)) void swap_out_for_program(void)
{
    if (!mode || mode == 'U')
        return;
    if (mode == 'L') {
        put_word((Segment)(own_psp() - 1), MCB_OWNER, resident);
        return;
    }
    if (mode == 'S')
        save_image();
    else if (errorlevel_offset_in_use() < RESIDENT_BYTES)
        poke_byte(resident, errorlevel_offset_in_use(), errorlevel());
    else
        return;
    set_errorlevel(0);
}

__attribute__((noinline)) void swap_in_after_program(void)
{
    if (!mode || mode == 'U')
        return;
    uint16_t word = (uint16_t)(errorlevel_offset_in_use() & ~1u);
    if (mode == 'L') {
        put_word((Segment)(own_psp() - 1), MCB_OWNER, own_psp());
    } else if (mode == 'S') {
        XmsMove move = {2, handle, word, 0, word, own_psp()};
        uint16_t dx = 0;
        xms_function(0x0B00, &dx, &move);
    } else if (errorlevel_offset_in_use() < RESIDENT_BYTES) {
        set_errorlevel(peek_byte(resident, errorlevel_offset_in_use()));
    }
}

__attribute__((noinline)) void end_xms_swap(void)
{
    if (!mode)
        return;
    copy_to_far(own_psp(), PSP_TERMINATE_ADDRESS, &termination, sizeof termination);
    if (!handle)
        return;
    if (xms_copy_sum() != copy_sum)
        printf("testsh: its XMS copy was changed\n");
    uint16_t dx = handle;
    xms_function(0x0A00, &dx, 0);
}
