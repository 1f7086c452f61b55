// Where DOS keeps what the program reads in memory.
//
//   PSP (segment P)                     environment block (segment E)
//   +-------+----------------------+    +-----------------------------+
//   | 00h   | int 20h              |    | NAME=value 0 NAME=value 0 0 |
//   | 0Ah   | termination address  |    |                             |
//   | 12h   | INT 24h address      |    |                             |
//   | 16h   | parent PSP segment --+--> |   (DOS 3.0+: word 1, path 0)|
//   | 2Ch   | environment segment -+--> +-----------------------------+
//   | 80h   | command tail         |    MCB at paragraph E-1:
//   +-------+----------------------+      offset 0: 'M', or 'Z' for the last
//                                         offset 1: owner (a PSP segment)
//                                         offset 3: block size in paragraphs
//                                         offset 8: a name (DOS 4.0+)
#ifndef ERRSTASH_SERVICES_DOS_LAYOUT_H
#define ERRSTASH_SERVICES_DOS_LAYOUT_H

#include <stdint.h>

#include "services/dos_services.h"

enum {
    PSP_TERMINATE_ADDRESS = 0x0A,  // far pointer: offset word, segment word
    PSP_CRITICAL_ERROR_ADDRESS = 0x12,  // INT 24h when started; far pointer
    PSP_PARENT = 0x16,
    PSP_ENVIRONMENT = 0x2C,
    PSP_COMMAND_TAIL = 0x80,
    COMMAND_TAIL_AREA = 128,  // 80h to FFh; DOS copies all of it
    PSP_BYTES = 0x100,
    MCB_SIGNATURE = 0,
    MCB_OWNER = 1,
    MCB_SIZE = 3,
    MCB_NAME = 8,  // 8 bytes, from DOS 4.0: the owner's program name, if any
    PARAGRAPH = 16,
    // Segments: conventional memory ends at A000h at the most; upper memory
    // blocks lie between there and the end of the first megabyte, past which
    // a real-mode address wraps to 0.
    CONVENTIONAL_END = 0xA000,
    MEGABYTE_END = 0x10000
};

// The size in paragraphs that the memory control block in the paragraph
// before `block` gives it.
inline uint16_t block_paragraphs(Segment block) { return peek_word((Segment)(block - 1), MCB_SIZE); }

#endif
