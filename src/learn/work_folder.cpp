// Where learning's command lines look for the program and the batch file.
// MS-DOS 2.0's COMMAND.COM (and MT-DOS 4's) reads a command's name into an
// FCB, a drive and a name: it runs nothing named with a folder. The one form
// every interpreter finds alike is X:NAME, the file in the current directory
// of drive X. So the program's folder becomes the current directory of its
// drive, and a work folder that of its own drive, for as long as learning
// runs; DOS keeps one current directory per drive for every program, so the
// copies find their files there too.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "learn/learning.h"

enum {
    // "X:\" and the 63 characters DOS allows a current directory, and the zero.
    FOLDER_BYTES = 3 + 64,
    DIRECTORY_ATTRIBUTE = 0x10,
    KEPT_DRIVES = 2  // the program's and the work folder's
};

// A drive whose current directory learning changed, and what it was.
struct KeptDirectory {
    char drive;  // 0: none
    char folder[FOLDER_BYTES];
};
// Not cleared at the start: every run would pay for it, and only learning,
// which marks both unused first, reads it.
NOT_CLEARED static KeptDirectory kept[KEPT_DRIVES];

COLD static char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// `dir` as DOS completes it, "X:\FOLDER" ("X:\" for a root) in capitals:
// the current drive when it names none, from that drive's current directory
// when it does not start at the root. False when the drive does not answer
// or the folder could be no current directory.
COLD static bool full_folder(const char *dir, char *full) {
    char drive = (char)('A' + current_drive());
    if (dir[0] && dir[1] == ':') {
        drive = upper(dir[0]);
        dir += 2;
    }
    full[0] = drive;
    full[1] = ':';
    full[2] = '\\';
    if (drive_directory(drive - 'A' + 1, full + 3) != 0) return false;
    if (*dir == '\\' || *dir == '/') full[3] = 0;
    while (*dir == '\\' || *dir == '/') ++dir;
    size_t length = strlen(full);
    if (full[3] && *dir) full[length++] = '\\';
    if (length + strlen(dir) >= FOLDER_BYTES) return false;
    strcpy(full + length, dir);
    for (char *p = full; *p; ++p) *p = *p == '/' ? '\\' : upper(*p);
    for (length = strlen(full); length > 3 && full[length - 1] == '\\';) full[--length] = 0;
    return true;
}

// A root answered function 47h already (full_folder); any other folder
// must answer 4300h as one. The free names are looked for only then: DOSBox
// answers a name in a missing folder with 2, "file not found", as if free.
COLD static bool folder_exists(const char *full) {
    uint16_t attributes;
    return !full[3] || (file_attributes(full, &attributes) == 0 && (attributes & DIRECTORY_ATTRIBUTE));
}

// Makes `full` the current directory of its drive, keeping the one it had
// in `k`.
COLD static bool enter(KeptDirectory *k, const char *full) {
    const char drive[] = {full[0], ':', 0};
    if (!full_folder(drive, k->folder) || change_directory(full) != 0) return false;
    k->drive = full[0];
    return true;
}

COLD static void leave(KeptDirectory *k) {
    if (k->drive) change_directory(k->folder);
    k->drive = 0;
}

COLD void leave_work_folders(void) {
    for (KeptDirectory &k : kept) leave(&k);
}

// Whether the current directory of `drive` takes a file: read-only media
// (a write-protected disk, a CD) do not.
COLD static bool takes_a_file(char drive) {
    char *name = free_name(drive, "@A", ".$$$");
    FILE *file = name ? fopen(name, "wb") : NULL;
    bool taken = file && fclose(file) == 0;
    if (file) remove(name);
    free(name);
    return taken;
}

COLD char enter_work_folders(const char *argv0, char program[PROGRAM_NAME_BYTES]) {
    // Every exit from here on puts the directories back; a Ctrl+C cannot.
    kept[0].drive = kept[1].drive = 0;
    atexit(leave_work_folders);
    // The program's folder, a root with its backslash.
    const char *name = strrchr(argv0, '\\');
    char own[FOLDER_BYTES], work[FOLDER_BYTES];
    size_t folder = name ? (size_t)(name - argv0) : 0;
    if (folder < 2 || folder >= FOLDER_BYTES || strlen(name) > PROGRAM_NAME_BYTES - 2) return 0;
    memcpy(work, argv0, folder + 1);
    work[folder + (folder == 2)] = 0;
    if (!full_folder(work, own)) return 0;
    program[0] = own[0];
    program[1] = ':';
    strcpy(program + 2, name + 1);

    // TMP, the root, the current directory: the first that exists and takes
    // a file, on another drive than the program's, whose current directory
    // must be the program's folder; else that folder itself.
    KeptDirectory *elsewhere = &kept[0];
    const char *tries[] = {getenv("TMP"), "\\", ""};
    for (const char *dir : tries) {
        if (!dir || !full_folder(dir, work) || !folder_exists(work)) continue;
        if (work[0] == own[0]) {
            if (strcmp(work, own) == 0) break;
            continue;
        }
        if (enter(elsewhere, work) && takes_a_file(work[0])) break;
        leave(elsewhere);
    }
    if (!enter(&kept[1], own) || (!elsewhere->drive && !takes_a_file(own[0]))) {
        leave_work_folders();
        return 0;
    }
    return elsewhere->drive ? elsewhere->drive : own[0];
}
