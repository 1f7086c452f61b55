// dossim's sandbox files: the folders of the machine, the program and the
// interpreter installed on drive C:, and the listing of what it holds.
#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dossim.h"
#include "sim_files.h"

static const char INTERPRETER_CONTENTS[] = "dossim: the simulated command interpreter\n";

void make_folders(const char *path) {
    char partial[PATH_MAX];
    snprintf(partial, sizeof partial, "%s", path);
    for (char *p = partial + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(partial, 0755);
        *p = '/';
    }
    if (mkdir(partial, 0755) != 0 && errno != EEXIST) fail("cannot make %s", path);
}

static bool exists(const char *host_path) {
    struct stat st;
    return stat(host_path, &st) == 0;
}

static void copy_file(const char *from, const char *to) {
    FILE *in = fopen(from, "rb");
    if (!in) fail("cannot read %s (build the errstash target, or give --program)", from);
    FILE *out = fopen(to, "wb");
    if (!out) fail("cannot write %s", to);
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        if (fwrite(buffer, 1, got, out) != got) fail("cannot write %s", to);
    fclose(in);
    if (fclose(out) != 0) fail("cannot write %s", to);
}

void host_path_of(const char *dos_path, char *host, size_t size) {
    if (!sim_host_path(dos_path, host, size)) fail("path too long: %s", dos_path);
}

// The program and the interpreter, unless a file of that name is there.
void install_files(const DossimOptions *o) {
    char host[PATH_MAX];
    host_path_of(o->argv0, host, sizeof host);
    if (!exists(host)) {
        char folder[PATH_MAX];
        snprintf(folder, sizeof folder, "%s", host);
        *strrchr(folder, '/') = 0;
        make_folders(folder);
        char program[PATH_MAX];
        if (o->program) {
            snprintf(program, sizeof program, "%s", o->program);
        } else {
            ssize_t n = readlink("/proc/self/exe", program, sizeof program - sizeof "errstash");
            if (n <= 0) fail("cannot find myself; give --program");
            program[n] = 0;
            strcpy(strrchr(program, '/') + 1, "errstash");
        }
        copy_file(program, host);
    }
    host_path_of(INTERPRETER_PATH, host, sizeof host);
    if (!exists(host)) {
        FILE *f = fopen(host, "wb");
        if (!f || fputs(INTERPRETER_CONTENTS, f) < 0 || fclose(f) != 0) fail("cannot write %s", host);
    }
}

void arrange_folders(const DossimOptions *o) {
    char host[PATH_MAX];
    for (int i = 0; i < o->directory_count; ++i) {
        host_path_of(o->directories[i], host, sizeof host);
        make_folders(host);
        if (change_directory(o->directories[i]) != 0) fail("cannot make %s current", o->directories[i]);
    }
    for (int i = 0; i < o->read_only_count; ++i) {
        host_path_of(o->read_only[i], host, sizeof host);
        make_folders(host);
        if (chmod(host, 0555) != 0) fail("cannot make %s read-only", o->read_only[i]);
    }
}

enum { MAX_LISTED_FILES = 256 };
static char listed[MAX_LISTED_FILES][PATH_MAX];
static int listed_count;

static const char *listed_root;
static const char *listed_drive;

static int note_file(const char *path, const struct stat *st, int type, struct FTW *) {
    if (type != FTW_F || listed_count == MAX_LISTED_FILES) return 0;
    char *line = listed[listed_count++];
    snprintf(line, PATH_MAX, "%s%s %lld", listed_drive, path + strlen(listed_root) + 1, (long long)st->st_size);
    for (char *p = line; *p; ++p)
        if (*p == '/') *p = '\\';
    return 0;
}

static int by_name(const void *a, const void *b) { return strcmp((const char *)a, (const char *)b); }

// Every file of the sandbox with its size, sorted: C:'s relative to C:\,
// the other drives' with their drive and root.
void print_files(FILE *out) {
    fprintf(out, "files:\n");
    listed_count = 0;
    listed_root = sim_root();
    listed_drive = "";
    nftw(listed_root, note_file, 16, FTW_PHYS);
    char other[PATH_MAX], drive[4] = "D:/";
    snprintf(other, sizeof other, "%s", sim_root());
    char *slash = strrchr(other, '/');
    for (char letter = 'D'; slash && letter <= 'Z'; ++letter) {
        snprintf(slash + 1, sizeof other - (size_t)(slash + 1 - other), "%c", letter);
        drive[0] = letter;
        listed_root = other;
        listed_drive = drive;
        nftw(other, note_file, 16, FTW_PHYS);
    }
    qsort(listed, (size_t)listed_count, sizeof listed[0], by_name);
    for (int i = 0; i < listed_count; ++i) fprintf(out, "  %s\n", listed[i]);
}

bool read_file_table(const char *argv0, FileTable *table) {
    static uint8_t file[16 << 20];
    char host[PATH_MAX];
    host_path_of(argv0, host, sizeof host);
    FILE *f = fopen(host, "rb");
    size_t size = f ? fread(file, 1, sizeof file, f) : 0;
    if (f) fclose(f);
    const uint8_t *marker = (const uint8_t *)memmem(file, size, "PsWd", 4);
    if (!marker || marker + 6 > file + size) return false;
    const uint8_t *count_at = marker + 4;
    table->count = count_at[0] | count_at[1] << 8;
    table->slots = count_at + 2;
    size_t whole = (size_t)(file + size - table->slots) / 4;
    table->slots_whole = table->count;
    if (table->slots_whole > 100) table->slots_whole = 100;
    if (table->slots_whole > whole) table->slots_whole = (unsigned)whole;
    return true;
}
