// PROBE.COM: stands in for the command interpreter (COMSPEC) of a program
// under test. On its first run it writes C:\PROBE.LOG: the size in paragraphs
// of its parent's memory block, a line break, then the whole command tail area
// it got (the 128 bytes from PSP:80h, length byte first). Later runs only end
// with code 0.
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
    fclose(log);
    return 0;
}
