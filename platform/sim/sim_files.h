// DOS paths in the simulated machine. The sandbox folder (the root) stands
// for drive C:, and a folder beside it named after a letter, when there is
// one, for that drive (D/ for D:). A path completes as DOS completes it:
// without a drive, the current drive; without a leading backslash, from that
// drive's current directory (SimSettings); so with C:'s at SUB, C:\SUB\Y.COM,
// \SUB\Y.COM, C:Y.COM and Y.COM all name <root>/SUB/Y.COM. Names are
// upper-cased as DOS stores them; NUL discards. Without a root, paths are
// host paths (unit tests).
#ifndef ERRSTASH_PLATFORM_SIM_FILES_H
#define ERRSTASH_PLATFORM_SIM_FILES_H

#include <stddef.h>

void sim_set_root(const char *host_folder);
const char *sim_root(void);

// The host path for a DOS path; false when it does not fit, or holds a
// character DOS takes in no file name (" < > |), which DOS refuses to open
// or create (a name a line read as SvarCOM reads it may give).
bool sim_host_path(const char *dos_path, char *host_path, size_t size);

// The DOS path completed so, "X:\FOLDER\NAME" in capitals ("X:\" for a
// root), "." and ".." taken away; false when it does not fit.
bool sim_full_path(const char *dos_path, char *full, size_t size);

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
