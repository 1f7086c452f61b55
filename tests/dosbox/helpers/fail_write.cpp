// FAILWRIT.COM N REPORT PROGRAM [ARGUMENTS]: runs PROGRAM (a full path with
// its extension) while the Nth write to a file that it or any program under
// it makes (function 40h on a handle past the five standard ones) fails as
// DOS fails one after a critical error answered Fail, and every other call
// goes through, the writes after it too. Then REPORT holds "write N failed"
// or "M writes, none failed", and it ends with PROGRAM's exit code. So a
// DOSBox case sees what the DOS runtime's streams make of a write that fails
// once (fail_write_handler.S does the failing).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "dos_calls.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

extern "C" char fail_write_dos[];
extern "C" uint32_t fail_write_previous;
extern "C" uint16_t fail_write_count, fail_write_nth;

enum { TAIL_AREA = 128, MAX_ENVIRONMENT = 4096, DOS_INTERRUPT = 0x21 };

static uint8_t environment[MAX_ENVIRONMENT];

static bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

// Function 35h: the vector, segment in the high word.
static uint32_t get_vector(uint8_t number) {
    uint16_t offset, segment;
    asm volatile("int $0x21\n\t"
                 "movw %%es, %%cx\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "=b"(offset), "=c"(segment)
                 : "a"((uint16_t)(0x3500 | number))
                 : "memory");
    return (uint32_t)segment << 16 | offset;
}

// Function 25h: DS:DX the new vector.
static void set_vector(uint8_t number, uint32_t vector) {
    asm volatile("pushw %%ds\n\t"
                 "movw %%cx, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"((uint16_t)(0x2500 | number)), "d"((uint32_t)(uint16_t)vector),
                   "c"((uint32_t)(vector >> 16))
                 : "memory");
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: FAILWRIT n report program [arguments]\n");
        return 255;
    }
    // The arguments after PROGRAM go on exactly as typed, quotes included.
    Segment psp = own_psp();
    uint16_t length = peek_byte(psp, PSP_COMMAND_TAIL);
    uint16_t at = 0;
    for (int word = 0; word < 3; word++) {
        while (at < length && is_blank(peek_byte(psp, (uint16_t)(PSP_COMMAND_TAIL + 1 + at)))) at++;
        while (at < length && !is_blank(peek_byte(psp, (uint16_t)(PSP_COMMAND_TAIL + 1 + at)))) at++;
    }
    uint8_t tail[TAIL_AREA];
    tail[0] = (uint8_t)(length - at);
    for (uint16_t i = 0; at + i < length; i++)
        tail[1 + i] = peek_byte(psp, (uint16_t)(PSP_COMMAND_TAIL + 1 + at + i));
    tail[1 + tail[0]] = '\r';

    Segment own_environment = peek_word(psp, PSP_ENVIRONMENT);
    uint16_t size = 0;
    while (size + 2 < MAX_ENVIRONMENT &&
           (peek_byte(own_environment, size) || peek_byte(own_environment, (uint16_t)(size + 1)))) {
        environment[size] = peek_byte(own_environment, size);
        size++;
    }
    environment[size++] = 0;
    environment[size++] = 0;

    fail_write_nth = (uint16_t)atoi(argv[1]);
    fail_write_count = 0;
    fail_write_previous = get_vector(DOS_INTERRUPT);
    set_vector(DOS_INTERRUPT, (uint32_t)psp << 16 | (uint16_t)(uintptr_t)fail_write_dos);
    int ran = exec_program_through(dos_exec, argv[3], environment, size, tail);
    set_vector(DOS_INTERRUPT, fail_write_previous);
    if (ran < 0) {
        fprintf(stderr, "FAILWRIT: cannot run %s\n", argv[3]);
        return 255;
    }
    FILE *report = fopen(argv[2], "wb");
    if (report) {
        if (fail_write_count >= fail_write_nth)
            fprintf(report, "write %u failed\r\n", (unsigned)fail_write_nth);
        else
            fprintf(report, "%u writes, none failed\r\n", (unsigned)fail_write_count);
        fclose(report);
    }
    return (uint8_t)dos_last_return_code();
}
