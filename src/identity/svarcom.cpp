// The SvarCOM reader: the signature words make the shell SvarCOM's, and
// every other mark of svarcom_layout.h is checked before LEXCODE is read.
// The signature and the control block are read into static storage the
// startup does not clear (NOT_CLEARED, services/dos_services.h), where the
// DOS build reaches them as absolute words; the text's copy stays on the
// stack, where its compare is smaller.
#include <string.h>

#include "identity/shell_identity.h"
#include "identity/svarcom_layout.h"
#include "services/dos_layout.h"

namespace {

struct __attribute__((packed)) ControlBlock {
    uint8_t signature;
    Segment owner;
    uint16_t paragraphs;
    uint8_t unused[MCB_NAME - MCB_SIZE - 2];
    uint64_t name;
};

}  // namespace

bool has_svarcom_signature(Segment segment) {
    NOT_CLEARED static uint64_t signature;
    copy_from_far(segment, SVARCOM_SIGNATURE_AT, &signature, sizeof signature);
    return signature == SVARCOM_SIGNATURE;
}

// COMSPECBOOT's text after the boot drive's letter, its 0 included, at `at`.
static bool boot_comspec_at(Segment shell, uint16_t at) {
    char text[sizeof SVARCOM_BOOT_COMSPEC_TEXT - 1];
    copy_from_far(shell, (uint16_t)(at + 1), text, sizeof text);
    return memcmp(text, SVARCOM_BOOT_COMSPEC_TEXT + 1, sizeof text) == 0;
}

// The signature with any other mark wrong is a SvarCOM these facts do not
// cover: refused, since learning cannot work under SvarCOM (its /C runs only
// a pipe's first stage). Where COMSPECBOOT lies tells the layout of 2022.1
// and later from 2022.0's. The image stays the resident module's block, as
// any shell's: the table never reads it, and a learning copy would scan it
// only under another interpreter's learning run with SvarCOM as COMSPEC,
// which ends at its first command line, whose second stage never runs.
int read_svarcom(Segment shell, ShellImage *image) {
    if (!has_svarcom_signature(shell)) return NOT_THIS_SHELL;
    NOT_CLEARED static ControlBlock block;
    copy_from_far((Segment)(shell - 1), 0, &block, sizeof block);
    // Where COMSPECBOOT lies: 2022.1 and later's place, then 2022.0's (one
    // comparison in a loop, which takes fewer bytes than two).
    uint16_t boot = SVARCOM_BOOT_COMSPEC;
    while (!boot_comspec_at(shell, boot)) {
        if (boot == SVARCOM_2022_BOOT_COMSPEC) {
            boot = 0;
            break;
        }
        boot = SVARCOM_2022_BOOT_COMSPEC;
    }
    uint16_t level = (uint16_t)(boot + sizeof SVARCOM_BOOT_COMSPEC_TEXT);
    if (!boot || block.name != SVARCOM_NAME || block.owner != shell ||
        (uint32_t)block.paragraphs * PARAGRAPH <= level)
        return REFUSED;
    image->env_pointer_at = (uint16_t)(boot - (SVARCOM_BOOT_COMSPEC - SVARCOM_COMSPEC_POINTER));
    return peek_byte(shell, level);
}
