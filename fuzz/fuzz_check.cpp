/*
 * Ends the run on a broken property, keeps one scratch folder per process for the targets' files,
 * and decodes words from fuzz input.
 */
#include "fuzz_check.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void fuzz_fail(const char *file, int line, const char *what) {
    fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    abort();
}

// Empty until the folder is first asked for; later calls return this same path.
static char folder[PATH_MAX];

static void remove_folder(void) {
    DIR *dir = opendir(folder);
    if (!dir) return;
    char path[PATH_MAX];
    for (struct dirent *e; (e = readdir(dir)) != nullptr;) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        snprintf(path, sizeof path, "%s/%s", folder, e->d_name);
        // Removes plain files only: a subfolder would stay, and rmdir would then fail.
        unlink(path);
    }
    closedir(dir);
    rmdir(folder);
}

const char *fuzz_private_folder(void) {
    if (folder[0]) return folder;
    const char *base = getenv("TMPDIR");
    snprintf(folder, sizeof folder, "%s/errstash-fuzz-XXXXXX", base && *base ? base : "/tmp");
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        abort();
    }
    // Registered once, since later calls return early.
    atexit(remove_folder);
    return folder;
}

uint16_t fuzz_word(const uint8_t *data, size_t size, size_t at) {
    // Each byte is bounded separately: a lone last byte 34h gives 0034h.
    uint16_t low = at < size ? data[at] : 0;
    uint16_t high = at + 1 < size ? data[at + 1] : 0;
    return (uint16_t)(low | high << 8);
}
