// load_cold_code on the simulated DOS. The simulated program's code all lies
// in its host image, so nothing is read in; what the DOS loader depends on is
// checked instead, with the same message and exit code when it fails: a path
// (DOS 3.0 and later give one), and, for a program the simulated DOS
// started, its own file still there and as long as the image it runs from,
// which the launcher copied from that file at the start (dossim's
// --program-file moves or cuts the file after the copy). A run in the test
// process itself starts from no file, and needs the path alone.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "services/dos_services.h"
#include "sim_files.h"

static const char FAIL_TO_READ[] = "Fail to read file %s\n";
static const char NO_PATH[] = "Own file unknown under DOS 2\n";

static bool own_file_whole(const char *path) {
    if (!path[0]) return false;
    if (!sim_root()[0]) return true;
    char host[PATH_MAX];
    struct stat file, image;
    return sim_host_path(path, host, sizeof host) && stat(host, &file) == 0 &&
           S_ISREG(file.st_mode) && stat("/proc/self/exe", &image) == 0 &&
           file.st_size == image.st_size;
}

const char *load_cold_code(int argc, char **argv) {
    const char *path = program_path(argc, argv);
    if (own_file_whole(path)) return path;
    fprintf(stderr, path[0] ? FAIL_TO_READ : NO_PATH, path);
    exit(1);
}
