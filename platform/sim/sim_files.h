// DOS paths in the simulated machine. The sandbox folder stands for the
// current drive: C:\X\Y.COM, \X\Y.COM and X\Y.COM (from the root, the current
// directory) all name <root>/X/Y.COM; names are upper-cased as DOS stores
// them; NUL discards. Without a root, paths are host paths (unit tests).
#ifndef ERRSTASH_PLATFORM_SIM_FILES_H
#define ERRSTASH_PLATFORM_SIM_FILES_H

#include <stddef.h>

void sim_set_root(const char *host_folder);
const char *sim_root(void);

// The host path for a DOS path; false when it does not fit, or holds a
// character DOS takes in no file name (" < > |), which DOS refuses to open
// or create (a name a line read as SvarCOM reads it may give).
bool sim_host_path(const char *dos_path, char *host_path, size_t size);

// A call that fails once, as DOS's does when a critical error is answered
// with Fail and the next with Retry, or on a network drive: the `nth` write
// or seek (counted from this call) on the next file sim_fopen creates or
// opens for update fails, writes nothing and leaves the file's position as
// it was; every other call goes through. nth 0 disarms it.
enum SimFileCall { SIM_FILE_WRITE, SIM_FILE_SEEK };
void sim_fail_file_call(SimFileCall call, int nth);
// Whether the call armed last has failed.
bool sim_file_call_failed(void);

#endif
