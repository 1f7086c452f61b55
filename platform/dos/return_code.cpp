// Function 4Dh as the DOS service last_return_code.
#include "dos_calls.h"
#include "services/dos_services.h"

uint16_t last_return_code(void) { return dos_last_return_code(); }
