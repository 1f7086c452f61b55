// The simulated multiplex interrupt: the XMS driver's two questions and
// 4DOS's; nothing else answers. Before DOS 3 no call is made, as on DOS.
#include "identity/four_dos_layout.h"
#include "services/dos_services.h"
#include "sim_four_dos.h"
#include "sim_machine.h"

enum { XMS_INSTALLED = 0x4300, XMS_ENTRY = 0x4310, FIRST_MULTIPLEX_DOS = 3 };

uint16_t multiplex(uint16_t ax, uint16_t bx, MultiplexAnswer *answer) {
    const SimSettings &s = sim_machine()->settings;
    *answer = MultiplexAnswer{bx, 0, 0, 0};
    if ((uint8_t)s.dos_version < FIRST_MULTIPLEX_DOS) return ax;
    if (ax == FOUR_DOS_MULTIPLEX) return sim_four_dos_multiplex(bx, answer);
    if (s.xms_installed && ax == XMS_INSTALLED) return 0x4380;
    if (s.xms_installed && ax == XMS_ENTRY) {
        answer->es = (Segment)(SIM_XMS_ENTRY >> 16);
        answer->bx = (uint16_t)SIM_XMS_ENTRY;
    }
    return ax;
}

// As the DOS runtime asks: AL 80h for AX=4300h, then ES:BX for AX=4310h.
uint32_t xms_driver(void) {
    MultiplexAnswer answer;
    if ((uint8_t)multiplex(XMS_INSTALLED, 0, &answer) != 0x80) return 0;
    multiplex(XMS_ENTRY, 0, &answer);
    return (uint32_t)answer.es << 16 | answer.bx;
}
