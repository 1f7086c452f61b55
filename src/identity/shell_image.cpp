#include <stddef.h>
#include <string.h>

#include "identity/shell_image.h"
#include "services/dos_layout.h"

void conventional_image(Segment shell, ShellImage *image) {
    image->shell = shell;
    image->segment = shell;
    image->xms_handle = 0;
    image->ems_handle = 0;
    image->build_mark = 0;
    image->env_pointer_at = 0;
    uint16_t paragraphs = block_paragraphs(shell);
    image->length = paragraphs < 0x1000 ? (uint16_t)(paragraphs * PARAGRAPH) : 0x10000;
}

// Every field but the shell's PSP and the one below it on the chain.
void empty_image(ShellImage *image) {
    memset(&image->segment, 0, sizeof *image - offsetof(ShellImage, segment));
}

int read_shell_bytes(const ShellImage *image, uint16_t offset, void *buffer, uint16_t length) {
    bool swapped = image->xms_handle || image->ems_handle;
    if (!swapped) {
        if (!image->segment) return 0;
        copy_from_far(image->segment, offset, buffer, length);
        return 1;
    }
    memset(buffer, 0, length);
    if (offset >= image->length) return 0;
    uint32_t room = image->length - offset;
    if (room < length) length = (uint16_t)room;
    // EMS through function 5700h, which maps no page: the owner's mapping
    // stays.
    int (*read)(uint16_t, uint32_t, void *, uint16_t) = image->xms_handle ? xms_read : ems_read;
    uint16_t handle = image->xms_handle ? image->xms_handle : image->ems_handle;
    return read(handle, image->swap_offset + offset, buffer, length);
}

int read_shell_byte(const ShellImage *image, uint16_t offset) {
    uint8_t pair[2];
    if (!read_shell_bytes(image, (uint16_t)(offset & ~1u), pair, 2)) return UNREADABLE;
    return pair[offset & 1];
}
