#include "foreign_direction.h"

#include <stdint.h>

#include "own_environment.h"
#include "services/dos_services.h"

extern "C" char direction_multiplex[], direction_ems_device[], direction_ems_handler[];
extern "C" uint32_t direction_multiplex_previous, direction_ems_previous;

enum { MULTIPLEX = 0x2F, EMS = 0x67 };

static bool chosen;

void choose_foreign_direction(void)
{
    char value[2];
    chosen = find_variable("TESTSH_STD", value, (int)sizeof value);
}

// Function 35h: the vector of interrupt `number`, segment in the high word.
static uint32_t get_vector(uint8_t number)
{
    uint16_t offset, segment;
    asm volatile("int $0x21\n\t"  // 35h: ES:BX the vector
                 "movw %%es, %%cx\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "=b"(offset), "=c"(segment)
                 : "a"((uint16_t)(0x3500 | number))
                 : "memory");
    return (uint32_t)segment << 16 | offset;
}

// Function 25h: DS:DX the new vector.
static void set_vector(uint8_t number, uint32_t vector)
{
    asm volatile("pushw %%ds\n\t"
                 "movw %%cx, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"((uint16_t)(0x2500 | number)), "d"((uint32_t)(uint16_t)vector),
                   "c"((uint32_t)(vector >> 16))
                 : "memory");
}

void direction_before_program(void)
{
    if (!chosen)
        return;
    uint32_t own = (uint32_t)own_psp() << 16;
    direction_multiplex_previous = get_vector(MULTIPLEX);
    set_vector(MULTIPLEX, own | (uint16_t)(uintptr_t)direction_multiplex);
    direction_ems_previous = get_vector(EMS);
    uint16_t device = (uint16_t)(uintptr_t)direction_ems_device;
    set_vector(EMS, ((own >> 16) + (device >> 4)) << 16 |
                        (uint16_t)((uintptr_t)direction_ems_handler - device));
}

void direction_after_program(void)
{
    if (!chosen)
        return;
    set_vector(EMS, direction_ems_previous);
    set_vector(MULTIPLEX, direction_multiplex_previous);
}
