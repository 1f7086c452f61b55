// The SvarCOM reader: the signature words make the shell SvarCOM's, and
// every other mark of svarcom_layout.h is checked before LEXCODE is read.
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

// The signature, then the control block, in one buffer. On the stack: a
// static one would be cleared by the startup on every run, under any shell.
union Marks {
    uint64_t signature;
    ControlBlock block;
};

}  // namespace

// The signature with any other mark wrong is a SvarCOM these facts do not
// cover: refused, since learning cannot work under SvarCOM (its /C runs only
// a pipe's first stage). The image stays the resident module's block, as
// any shell's: the table never reads it, and a learning copy would scan it
// only under another interpreter's learning run with SvarCOM as COMSPEC,
// which ends at its first command line, whose second stage never runs.
int read_svarcom(Segment shell, ShellImage *) {
    Marks marks;
    copy_from_far(shell, SVARCOM_SIGNATURE_AT, &marks.signature, sizeof marks.signature);
    if (marks.signature != SVARCOM_SIGNATURE) return NOT_THIS_SHELL;
    const ControlBlock &block = marks.block;
    copy_from_far((Segment)(shell - 1), 0, &marks.block, sizeof block);
    uint16_t boot_end_and_level;
    if (block.name != SVARCOM_NAME || block.owner != shell || block.paragraphs < SVARCOM_MIN_PARAGRAPHS ||
        (uint8_t)(boot_end_and_level = peek_word(shell, SVARCOM_LEVEL - 1)))
        return REFUSED;
    return boot_end_and_level >> 8;
}
