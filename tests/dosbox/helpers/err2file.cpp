// ERR2FILE.COM FILE PROGRAM [ARGUMENTS]: runs PROGRAM (a full path with its
// extension) with standard error sent to FILE, and ends with its exit code.
// DOSBox's shell has no 2> redirection; this stands in for it.
#include <stdint.h>
#include <stdio.h>

#include "dos_calls.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

enum { TAIL_AREA = 128, MAX_ENVIRONMENT = 4096 };

static uint8_t environment[MAX_ENVIRONMENT];

static bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: ERR2FILE file program [arguments]\n");
        return 255;
    }
    // The arguments after PROGRAM go on exactly as typed, quotes included.
    Segment psp = own_psp();
    uint16_t length = peek_byte(psp, PSP_COMMAND_TAIL);
    uint16_t at = 0;
    for (int word = 0; word < 2; word++) {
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

    int32_t handle = dos_create(argv[1]);
    if (handle < 0 || dos_duplicate_to((uint16_t)handle, 2) < 0) {
        fprintf(stderr, "ERR2FILE: cannot create %s\n", argv[1]);
        return 255;
    }
    dos_close((uint16_t)handle);
    if (exec_program_through(dos_exec, argv[2], environment, size, tail) < 0) {
        fprintf(stderr, "ERR2FILE: cannot run %s\n", argv[2]);
        return 255;
    }
    return (uint8_t)dos_last_return_code();
}
