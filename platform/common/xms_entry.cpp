#include "xms_entry.h"

#include "services/dos_services.h"

enum { XMS_INSTALLED = 0x4300, XMS_ENTRY = 0x4310, INSTALLED = 0x80 };

uint32_t xms_entry_point(void) {
    MultiplexAnswer answer;
    if ((uint8_t)multiplex(XMS_INSTALLED, 0, &answer) != INSTALLED) return 0;
    multiplex(XMS_ENTRY, 0, &answer);
    return (uint32_t)answer.es << 16 | answer.bx;
}
