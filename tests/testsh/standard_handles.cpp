#include "standard_handles.h"

#include "dos_calls.h"

// 45h: a second handle for the same open file, so that the original can be
// put back after the program has run. The runtime has no use for it.
static int32_t duplicate_handle(uint16_t handle)
{
    uint16_t ax;
    bool failed;
    asm volatile("int $0x21"
                 : "=a"(ax), "=@ccc"(failed)
                 : "a"((uint16_t)0x4500), "b"(handle));
    return failed ? -1 : ax;
}

static int32_t open_for(const char *path, FileUse use)
{
    if (use == READ_FILE)
        return dos_open(path, DOS_OPEN_READ);
    if (use == APPEND_FILE) {
        int32_t handle = dos_open(path, DOS_OPEN_WRITE);
        if (handle >= 0) {
            if (dos_seek((uint16_t)handle, 0, 2) >= 0)
                return handle;
            dos_close((uint16_t)handle);
            return -1;
        }
    }
    return dos_create(path);
}

void keep_handles(SavedHandles *handles)
{
    for (int i = 0; i < STANDARD_HANDLES; ++i)
        handles->saved[i] = -1;
}

int redirect_handle(SavedHandles *handles, uint16_t which, const char *path, FileUse use)
{
    int32_t file = open_for(path, use);
    if (file < 0)
        return 0;
    if (handles->saved[which] < 0)
        handles->saved[which] = duplicate_handle(which);
    int moved = handles->saved[which] >= 0 && dos_duplicate_to((uint16_t)file, which) == 0;
    dos_close((uint16_t)file);
    return moved;
}

void restore_handles(SavedHandles *handles)
{
    for (uint16_t i = 0; i < STANDARD_HANDLES; ++i) {
        if (handles->saved[i] < 0)
            continue;
        dos_duplicate_to((uint16_t)handles->saved[i], i);
        dos_close((uint16_t)handles->saved[i]);
        handles->saved[i] = -1;
    }
}
