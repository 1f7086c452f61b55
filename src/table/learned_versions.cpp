#include <stdio.h>

#include "table/address_table.h"

// Each version once, where it first stands: entries tied to different
// interpreters share their version.
void list_learned_versions(void) {
    uint16_t used = entries_in_use();
    for (uint16_t i = 0; i < used; ++i) {
        DosVersion v = address_table.slots[i].version;
        bool listed = is_tag(v);
        for (uint16_t j = 0; j < i; ++j) listed = listed || address_table.slots[j].version == v;
        if (!listed) printf(" %d.%d", (int)(v & 0xFF), (int)(v >> 8));
    }
}
