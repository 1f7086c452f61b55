#include <stdio.h>

#include "table/address_table.h"

void list_learned_versions(void) {
    uint16_t used = entries_in_use();
    for (uint16_t i = 0; i < used; ++i) {
        DosVersion v = address_table.slots[i].version;
        if (v != FINGERPRINT_VERSION) printf(" %d.%d", (int)(v & 0xFF), (int)(v >> 8));
    }
}
