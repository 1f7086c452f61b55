#include "identity/shell_identity.h"
#include "services/dos_layout.h"

// The errorlevel's offset belongs to the interpreter's build, not to the DOS
// version, so a learnt entry is kept for the interpreter it was learnt under.
// What tells interpreters apart must not change with anything that differs
// between runs of one: the environment, the current directory, the
// errorlevel, the batch file, where DOS loaded it, a reboot, or anything this
// program writes. The shell's data areas hold all of those, so the
// fingerprint reads its code instead, at the one place DOS names for us: the
// return address of the shell's exec (function 4Bh), which DOS keeps as the
// termination address (PSP:0Ah) of the program the shell started.
// - Inside the shell's memory block the code moves with the block, so its
//   segment counts relative to the shell's PSP, and 16 bytes of the code at
//   that address count too: the instructions after an int 21h are fixed for
//   one binary, and hold whatever a build changes there.
// - Outside the block (the kernel, the HMA, DOSBox's ROM) the address is
//   fixed as it stands, and the bytes there are left alone: the HMA is only
//   there while A20 is on.
// - Swapped out, FreeCOM 0.85a and 0.86 run the same exec code from the
//   same place of their resident parts, while their errorlevels lie at
//   different offsets: the image's place in its XMS block, which differs
//   between them, goes in too (ShellImage.build_mark).
// Each word goes in through an xor and a multiplication by an odd number, a
// bijection of 16 bits, so two interpreters that differ in one word of what
// is read always differ.
// The shipped table stores fingerprints measured on real interpreters, so
// what is read and how it is mixed are part of the file format: a change
// here disowns those entries and every entry already learnt (a unit test
// pins the value over one laid-out memory).
enum { CODE_WORDS = 8, MIX = 0x9E37 };

static uint16_t mix(uint16_t hash, uint16_t word) {
    return (uint16_t)((hash ^ word) * MIX);
}

static uint16_t exec_code_hash(const ShellImage *image) {
    Segment started = image->started;
    Segment shell = image->shell;
    uint16_t offset = peek_word(started, PSP_TERMINATE_ADDRESS);
    Segment segment = peek_word(started, PSP_TERMINATE_ADDRESS + 2);
    uint16_t relative = (uint16_t)(segment - shell);
    uint16_t hash = mix(0, offset);
    if (relative >= block_paragraphs(shell)) return mix(hash, segment);
    hash = mix(hash, relative);
    for (int i = 0; i < CODE_WORDS; ++i)
        hash = mix(hash, peek_word(segment, (uint16_t)(offset + 2 * i)));
    return hash;
}

uint16_t interpreter_fingerprint(const ShellImage *image) {
    uint16_t hash = exec_code_hash(image);
    uint32_t mark = image->build_mark;
    if (mark) hash = mix(mix(hash, (uint16_t)mark), (uint16_t)(mark >> 16));
    return hash;
}
