#include "standard_handles.h"

#include "dos_calls.h"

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
        handles->saved[which] = dos_duplicate(which);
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
