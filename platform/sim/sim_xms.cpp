// The simulated XMS driver: its entry point and the move function's reads,
// over blocks kept in the machine file.
#include <string.h>

#include "services/dos_layout.h"
#include "sim_machine.h"

bool sim_driver_refuses(void) {
    const SimSettings &s = sim_machine()->settings;
    return s.moves_before_refusal && s.xms_reads + s.ems_reads > s.moves_before_refusal;
}

uint16_t sim_xms_allocate(uint32_t bytes) {
    SimSettings &s = sim_machine()->settings;
    if (s.xms_handles == SIM_XMS_HANDLES || bytes > SIM_XMS_BLOCK_BYTES) return 0;
    uint16_t handle = ++s.xms_handles;
    sim_machine()->xms.bytes[handle] = bytes;
    memset(sim_xms_block(handle), 0, SIM_XMS_BLOCK_BYTES);
    return handle;
}

uint8_t *sim_xms_block(uint16_t handle) { return sim_machine()->xms.blocks[handle - 1]; }

void sim_xms_free(uint16_t handle) {
    if (handle >= 1 && handle <= sim_machine()->settings.xms_handles)
        sim_machine()->settings.xms_handles = (uint16_t)(handle - 1);
}

// As a driver checks a move: an even length, a handle in use (0 names
// conventional memory, the offset a segment:offset pointer), the whole span
// inside the block.
int xms_read(uint16_t handle, uint32_t offset, void *destination, uint16_t length) {
    SimSettings &s = sim_machine()->settings;
    ++s.xms_reads;
    if (!s.xms_installed || length % 2 || sim_driver_refuses()) return 0;
    if (handle == 0) {
        copy_from_far((Segment)(offset >> 16), (uint16_t)offset, destination, length);
        return 1;
    }
    if (handle > s.xms_handles || offset + length > sim_machine()->xms.bytes[handle] ||
        offset + length < offset)
        return 0;
    memcpy(destination, sim_xms_block(handle) + offset, length);
    return 1;
}
