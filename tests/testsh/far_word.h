// A word into real memory, for TESTSH's layouts of other interpreters.
// TESTSH runs on DOS, where the simulated DOS's sim_put_word (which writes
// the host's memory image) does not exist: this goes through the services.
#ifndef ERRSTASH_TESTSH_FAR_WORD_H
#define ERRSTASH_TESTSH_FAR_WORD_H

#include <stdint.h>

#include "services/dos_services.h"

static inline void put_word(Segment segment, uint16_t offset, uint16_t value)
{
    copy_to_far(segment, offset, &value, sizeof value);
}

#endif
