#include "ems_functions.h"

#include <string.h>

#include "ems_move.h"
#include "services/dos_services.h"

// AX in, BX and DX in and out, DS:SI and ES:DI on TESTSH's data; AH out.
static uint8_t ems_call(uint16_t ax, uint16_t *bx, uint16_t *dx, const void *si, void *di)
{
    uint16_t b = *bx, d = *dx;
    asm volatile("int $0x67"
                 : "+a"(ax), "+b"(b), "+d"(d)
                 : "S"((uint32_t)(uintptr_t)si), "D"((uint32_t)(uintptr_t)di)
                 : "ecx", "memory", "cc");
    *bx = b;
    *dx = d;
    return (uint8_t)(ax >> 8);
}

int ems_allocate(uint16_t pages, uint16_t *handle)
{
    uint16_t dx = 0;
    if (ems_call(0x4300, &pages, &dx, 0, 0) != 0)
        return 0;
    *handle = dx;
    return 1;
}

int ems_free(uint16_t handle)
{
    uint16_t bx = 0;
    return ems_call(0x4500, &bx, &handle, 0, 0) == 0;
}

int ems_map(uint16_t handle, uint16_t logical_page, uint8_t physical_page)
{
    return ems_call((uint16_t)(0x4400 | physical_page), &logical_page, &handle, 0, 0) == 0;
}

uint16_t ems_page_map(uint8_t *map)
{
    uint16_t bx = 0, dx = 0;
    uint16_t size_ax = 0x4E03;
    // 4E03h answers the size in AL; call it by hand for AL.
    asm volatile("int $0x67" : "+a"(size_ax) : : "ebx", "ecx", "edx", "memory", "cc");
    uint16_t size = (uint8_t)size_ax;
    if ((size_ax >> 8) != 0 || size == 0 || size > EMS_PAGE_MAP_MAX)
        return 0;
    if (ems_call(0x4E00, &bx, &dx, 0, map) != 0)
        return 0;
    return size;
}

int ems_set_page_map(const uint8_t *map)
{
    uint16_t bx = 0, dx = 0;
    return ems_call(0x4E01, &bx, &dx, map, 0) == 0;
}

int ems_write(uint16_t handle, uint32_t offset, const void *source, uint16_t length)
{
    Segment own;
    asm("movw %%ds, %0" : "=r"(own));
    EmsMove move;
    memset(&move, 0, sizeof move);
    move.length = length;
    move.source.type = EMS_CONVENTIONAL;
    move.source.offset = (uint16_t)(uintptr_t)source;
    move.source.segment_or_page = own;
    move.destination.type = EMS_EXPANDED;
    move.destination.handle = handle;
    move.destination.offset = (uint16_t)(offset % EMS_PAGE_BYTES);
    move.destination.segment_or_page = (uint16_t)(offset / EMS_PAGE_BYTES);
    uint16_t bx = 0, dx = 0;
    return ems_call(0x5700, &bx, &dx, &move, 0) == 0;
}
