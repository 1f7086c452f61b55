// ENVDUMP.COM FILE: writes to FILE the environment block of the owning shell
// (found as ERRSTASH finds it, so the block ERRSTASH writes), byte for byte
// as text: each string on a line of its own, then a line "tail: " with the
// bytes behind the pair of zeros up to the block's last byte that is not 0
// (the DOS 3.0 count and program path, where the block keeps them).
// Bytes outside 20h-7Eh are written as \xHH.
#include <stdint.h>
#include <stdio.h>

#include "identity/shell_identity.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

static void put_escaped(FILE *out, uint8_t c) {
    if (c >= 0x20 && c < 0x7F)
        fputc(c, out);
    else
        fprintf(out, "\\x%02X", (unsigned)c);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ENVDUMP file\n");
        return 255;
    }
    Segment shell = find_owning_shell();
    Segment environment = shell ? peek_word(shell, PSP_ENVIRONMENT) : 0;
    if (!environment) {
        fprintf(stderr, "ENVDUMP: no owning shell or no environment\n");
        return 1;
    }
    FILE *out = fopen(argv[1], "wb");
    if (!out) {
        fprintf(stderr, "ENVDUMP: cannot create %s\n", argv[1]);
        return 1;
    }
    uint32_t capacity = (uint32_t)block_paragraphs(environment) * PARAGRAPH;
    uint32_t at = 0;
    // An empty list is the pair alone.
    if (capacity > 1 && peek_byte(environment, 0) == 0) at = 1;
    while (at < capacity && peek_byte(environment, (uint16_t)at) != 0) {
        for (; at < capacity && peek_byte(environment, (uint16_t)at) != 0; ++at)
            put_escaped(out, peek_byte(environment, (uint16_t)at));
        fputs("\r\n", out);
        ++at;
    }
    uint32_t end = capacity;
    while (end > at + 1 && peek_byte(environment, (uint16_t)(end - 1)) == 0) --end;
    fputs("tail: ", out);
    for (uint32_t i = at + 1; i < end; ++i) put_escaped(out, peek_byte(environment, (uint16_t)i));
    fputs("\r\n", out);
    fclose(out);
    return 0;
}
