// TICKS.COM: prints the machine's time as the BIOS tick count and the part
// of the current tick that has passed, in timer counts (1,193,182 a second),
// for the DOSBox benchmarks: DOSBox advances both with the cycles it runs,
// so two readings give the emulated time between them whatever the host did.
//
//   TICKS /INIT   puts timer channel 0 into mode 2 with the BIOS's period,
//                 so that its count runs down once a tick (mode 3, the
//                 BIOS's square wave, runs it down twice)
//   TICKS         prints "TICKS COUNTS"
#include <stdint.h>
#include <stdio.h>

#include "services/dos_services.h"

enum {
    PIT_CONTROL = 0x43,
    PIT_CHANNEL_0 = 0x40,
    PIC_COMMAND = 0x20,
    BIOS_DATA = 0x40,
    BIOS_TICKS = 0x6C
};

static void out_byte(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

static uint8_t in_byte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

int main(int argc, char **) {
    asm volatile("cli");
    if (argc > 1) {
        out_byte(PIT_CONTROL, 0x34);  // channel 0, low then high byte, mode 2
        out_byte(PIT_CHANNEL_0, 0);   // a count of 0 stands for 65536
        out_byte(PIT_CHANNEL_0, 0);
        asm volatile("sti");
        return 0;
    }
    out_byte(PIT_CONTROL, 0x00);  // latch channel 0's count
    uint16_t count = in_byte(PIT_CHANNEL_0);
    count = (uint16_t)(count | in_byte(PIT_CHANNEL_0) << 8);
    uint32_t ticks = peek_word(BIOS_DATA, BIOS_TICKS) |
                     (uint32_t)peek_word(BIOS_DATA, BIOS_TICKS + 2) << 16;
    out_byte(PIC_COMMAND, 0x0A);  // the next read gives the request register
    bool tick_pending = in_byte(PIC_COMMAND) & 1;
    asm volatile("sti");
    uint16_t passed = (uint16_t)(0 - count);
    // The count wrapped after interrupts were masked: that tick is not in
    // the BIOS's count yet.
    if (tick_pending && passed < 0x8000) ticks++;
    printf("%lu %u\n", (unsigned long)ticks, (unsigned)passed);
    return 0;
}
