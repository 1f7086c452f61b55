#include "program_after.h"

#include "services/dos_layout.h"
#include "services/dos_services.h"

static bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

void take_program_after(int words, ProgramAfter *program) {
    Segment psp = own_psp();
    uint16_t length = peek_byte(psp, PSP_COMMAND_TAIL);
    uint16_t at = 0;
    for (int word = 0; word < words; word++) {
        while (at < length && is_blank(peek_byte(psp, (uint16_t)(PSP_COMMAND_TAIL + 1 + at)))) at++;
        while (at < length && !is_blank(peek_byte(psp, (uint16_t)(PSP_COMMAND_TAIL + 1 + at)))) at++;
    }
    uint8_t *tail = program->tail;
    tail[0] = (uint8_t)(length - at);
    for (uint16_t i = 0; at + i < length; i++)
        tail[1 + i] = peek_byte(psp, (uint16_t)(PSP_COMMAND_TAIL + 1 + at + i));
    tail[1 + tail[0]] = '\r';

    Segment own_environment = peek_word(psp, PSP_ENVIRONMENT);
    uint8_t *environment = program->environment;
    uint16_t size = 0;
    while (size + 2 < PROGRAM_MAX_ENVIRONMENT &&
           (peek_byte(own_environment, size) || peek_byte(own_environment, (uint16_t)(size + 1)))) {
        environment[size] = peek_byte(own_environment, size);
        size++;
    }
    environment[size++] = 0;
    environment[size++] = 0;
    program->environment_size = size;
}
