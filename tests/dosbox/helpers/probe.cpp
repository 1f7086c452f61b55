// PROBE.COM: stands in for the command interpreter (COMSPEC) of a program
// under test. On its first run it writes C:\PROBE.LOG: the size in paragraphs
// of its parent's memory block, a line break, the whole command tail area it
// got (the 128 bytes from PSP:80h, length byte first), then its environment's
// strings with their zeros and the closing zero. Later runs only end with
// code 0.
#include <stdint.h>
#include <stdio.h>

#include "services/dos_layout.h"
#include "services/dos_services.h"

static const char LOG[] = "C:\\PROBE.LOG";

int main(int, char **) {
    uint16_t attributes;
    if (file_attributes(LOG, &attributes) == 0) return 0;
    FILE *log = fopen(LOG, "wb");
    if (!log) return 1;
    Segment psp = own_psp();
    Segment parent = peek_word(psp, PSP_PARENT);
    fprintf(log, "%u\n", (unsigned)block_paragraphs(parent));
    for (uint16_t i = 0; i < COMMAND_TAIL_AREA; i++)
        fputc(peek_byte(psp, (uint16_t)(PSP_COMMAND_TAIL + i)), log);
    Segment environment = peek_word(psp, PSP_ENVIRONMENT);
    for (uint16_t at = 0; environment && at < 0x8000; ++at) {
        uint8_t c = peek_byte(environment, at);
        fputc(c, log);
        if (c == 0 && at > 0 && peek_byte(environment, (uint16_t)(at - 1)) == 0) break;
    }
    fclose(log);
    return 0;
}
