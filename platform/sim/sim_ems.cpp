// The simulated EMS driver: handles of 16 KiB pages kept in the machine file,
// and the reads of function 5700h, which leave the page mapping alone.
#include <string.h>

#include "sim_machine.h"

uint16_t sim_ems_allocate(uint16_t pages) {
    SimSettings &s = sim_machine()->settings;
    if (s.ems_handles == SIM_EMS_HANDLES || pages > SIM_EMS_PAGES) return 0;
    uint16_t handle = ++s.ems_handles;
    sim_machine()->ems.pages[handle] = pages;
    memset(sim_ems_memory(handle), 0, sizeof sim_machine()->ems.memory[0]);
    return handle;
}

uint8_t *sim_ems_memory(uint16_t handle) { return sim_machine()->ems.memory[handle - 1]; }

void sim_ems_free(uint16_t handle) {
    if (handle >= 1 && handle <= sim_machine()->settings.ems_handles)
        sim_machine()->settings.ems_handles = (uint16_t)(handle - 1);
}

int ems_driver(void) { return sim_machine()->settings.ems_installed; }

// As a driver checks a move from expanded memory: a handle in use and the
// whole region inside its pages (counted without wrapping, as XMS's is).
int ems_read(uint16_t handle, uint32_t offset, void *destination, uint16_t length) {
    SimSettings &s = sim_machine()->settings;
    ++s.ems_reads;
    if (!s.ems_installed || sim_driver_refuses() || handle == 0 || handle > s.ems_handles ||
        (uint64_t)offset + length > (uint64_t)sim_machine()->ems.pages[handle] * SIM_EMS_PAGE_BYTES)
        return 0;
    memcpy(destination, sim_ems_memory(handle) + offset, length);
    return 1;
}
