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
//   one binary, and hold whatever a build changes there. The one kind of
//   word there that moves with the load address is the segment of a far
//   jump or call into the shell itself (OpenDOS 7.01 has one): it is left
//   out.
// - Outside the block (the kernel, the HMA, DOSBox's ROM) the address is
//   fixed as it stands, and the bytes there are left alone: the HMA is only
//   there while A20 is on.
// - FreeCOM's XMS-swap build runs its programs from its resident part when
//   it swaps out and from its whole image when it does not, and builds with
//   their errorlevels at different offsets share that exec code. Its reader
//   finds what tells them apart, the same in every state: where the XMS
//   entry point lies in the resident part and the image's size
//   (ShellImage.build_mark), which then stand for the exec code.
// Each word goes in through an xor and a multiplication by an odd number, a
// bijection of 16 bits, so two interpreters that differ in one word of what
// is read always differ.
// The shipped table stores fingerprints measured on real interpreters, so
// what is read and how it is mixed are part of the file format: a change
// here disowns those entries and every entry already learnt, and takes a new
// FINGERPRINT_VERSION (a unit test pins the value over one laid-out memory).
enum {
    CODE_BYTES = 16,
    FAR_JUMP = 0xEA,
    FAR_CALL = 0x9A,
    FAR_OPERAND_BYTES = 4,  // offset, then segment
    MIX = 0x9E37,
    FREECOM_BUILD = 0xFC00
};

static uint16_t mix(uint16_t hash, uint16_t word) {
    return (uint16_t)((hash ^ word) * MIX);
}

// The code at the exec return, the segment of each far jump or call read as
// 0: one into the shell itself moves with the load address. Only the HMA's
// segment, FFFFh, is kept, which no conventional load address gives: an
// interpreter whose far jump leads there keeps its bytes elsewhere than one
// whose jump stays in its block. The bytes are read as they come, and a
// byte taken for an operand is never an opcode; a byte EAh or 9Ah that is
// no opcode masks two bytes of constant code, the same for every load.
static uint16_t code_hash(uint16_t hash, Segment segment, uint16_t offset) {
    uint8_t code[CODE_BYTES + FAR_OPERAND_BYTES];
    copy_from_far(segment, offset, code, sizeof code);
    for (unsigned i = 0; i < CODE_BYTES; ++i) {
        if (code[i] != FAR_JUMP && code[i] != FAR_CALL) continue;
        uint8_t *far_segment = code + i + 3;
        if ((far_segment[0] & far_segment[1]) != 0xFF) far_segment[0] = far_segment[1] = 0;
        i += FAR_OPERAND_BYTES;
    }
    for (unsigned i = 0; i < CODE_BYTES; i += 2) hash = mix(hash, (uint16_t)(code[i] | code[i + 1] << 8));
    return hash;
}

uint16_t interpreter_fingerprint(const ShellImage *image) {
    uint32_t mark = image->build_mark;
    if (mark) return mix(mix(mix(0, FREECOM_BUILD), (uint16_t)mark), (uint16_t)(mark >> 16));
    Segment started = image->started;
    Segment shell = image->shell;
    uint16_t offset = peek_word(started, PSP_TERMINATE_ADDRESS);
    Segment segment = peek_word(started, PSP_TERMINATE_ADDRESS + 2);
    uint16_t relative = (uint16_t)(segment - shell);
    uint16_t paragraphs = block_paragraphs(shell);
    uint16_t hash = mix(0, offset);
    if (relative >= paragraphs) return mix(hash, segment);
    return code_hash(mix(hash, relative), segment, offset);
}
