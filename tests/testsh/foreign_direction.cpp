#include "foreign_direction.h"

#include <stdint.h>

#include "dos_calls.h"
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

void direction_before_program(void)
{
    if (!chosen)
        return;
    uint32_t own = (uint32_t)own_psp() << 16;
    direction_multiplex_previous = dos_get_vector(MULTIPLEX);
    dos_set_vector(MULTIPLEX, own | (uint16_t)(uintptr_t)direction_multiplex);
    direction_ems_previous = dos_get_vector(EMS);
    uint16_t device = (uint16_t)(uintptr_t)direction_ems_device;
    dos_set_vector(EMS, ((own >> 16) + (device >> 4)) << 16 |
                        (uint16_t)((uintptr_t)direction_ems_handler - device));
}

void direction_after_program(void)
{
    if (!chosen)
        return;
    dos_set_vector(EMS, direction_ems_previous);
    dos_set_vector(MULTIPLEX, direction_multiplex_previous);
}
