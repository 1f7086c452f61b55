// DOS paths in the simulated machine. The sandbox folder stands for the
// current drive: C:\X\Y.COM, \X\Y.COM and X\Y.COM (from the root, the current
// directory) all name <root>/X/Y.COM; names are upper-cased as DOS stores
// them; NUL discards. Without a root, paths are host paths (unit tests).
#ifndef ERRSTASH_PLATFORM_SIM_FILES_H
#define ERRSTASH_PLATFORM_SIM_FILES_H

#include <stddef.h>

void sim_set_root(const char *host_folder);
const char *sim_root(void);

// The host path for a DOS path; false when it does not fit.
bool sim_host_path(const char *dos_path, char *host_path, size_t size);

#endif
