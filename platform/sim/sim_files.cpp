#include "sim_files.h"

#include <ctype.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "sim_libc.h"
#include "sim_machine.h"

#undef fopen
#undef remove
#undef getenv

static char root[4096];

void sim_set_root(const char *host_folder) {
    root[0] = 0;
    if (host_folder && strlen(host_folder) < sizeof root) strcpy(root, host_folder);
}

const char *sim_root(void) { return root; }

static bool is_nul_device(const char *dos_path) {
    const char *name = dos_path;
    for (const char *p = dos_path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return strcasecmp(name, "NUL") == 0;
}

bool sim_host_path(const char *dos_path, char *host_path, size_t size) {
    if (is_nul_device(dos_path)) {
        if (size < sizeof "/dev/null") return false;
        strcpy(host_path, "/dev/null");
        return true;
    }
    if (!root[0]) {
        if (strlen(dos_path) >= size) return false;
        strcpy(host_path, dos_path);
        return true;
    }
    const char *p = dos_path;
    if (isalpha((unsigned char)p[0]) && p[1] == ':') p += 2;
    while (*p == '\\' || *p == '/') ++p;
    size_t n = strlen(root);
    if (n + 1 + strlen(p) >= size) return false;
    memcpy(host_path, root, n);
    host_path[n++] = '/';
    for (; *p; ++p) host_path[n++] = *p == '\\' ? '/' : (char)toupper((unsigned char)*p);
    host_path[n] = 0;
    return true;
}

// A file whose DOS read-only attribute is set has no owner write bit here;
// root may write anything, so the simulated DOS checks the bit itself.
static bool read_only(const char *host_path) {
    struct stat st;
    return stat(host_path, &st) == 0 && !(st.st_mode & S_IWUSR);
}

FILE *sim_fopen(const char *path, const char *mode) {
    char host[4096];
    if (!sim_host_path(path, host, sizeof host)) return nullptr;
    bool writes = strpbrk(mode, "wa+") != nullptr;
    if (writes && strcmp(host, "/dev/null") != 0 && read_only(host)) {
        errno = EACCES;
        return nullptr;
    }
    return fopen(host, mode);
}

int sim_remove(const char *path) {
    // A device is no file: DOS refuses to delete NUL, and the host's
    // /dev/null must never go.
    if (is_nul_device(path)) return -1;
    char host[4096];
    if (!sim_host_path(path, host, sizeof host)) return -1;
    return remove(host);
}

// Variables come from the running program's environment block, as DOS
// programs see them; a test process with no PSP falls back to the host's.
char *sim_getenv(const char *name) {
    Segment psp = own_psp();
    if (!psp || !sim_machine()) return getenv(name);
    static char value[256];
    Segment env = peek_word(psp, PSP_ENVIRONMENT);
    size_t name_length = strlen(name);
    uint16_t offset = 0;
    while (peek_byte(env, offset)) {
        bool same = true;
        for (size_t i = 0; i < name_length && same; ++i)
            same = peek_byte(env, (uint16_t)(offset + i)) == (uint8_t)name[i];
        if (same && peek_byte(env, (uint16_t)(offset + name_length)) == '=') {
            uint16_t at = (uint16_t)(offset + name_length + 1);
            size_t n = 0;
            while (peek_byte(env, at) && n + 1 < sizeof value) value[n++] = (char)peek_byte(env, at++);
            value[n] = 0;
            return value;
        }
        while (peek_byte(env, offset)) ++offset;
        ++offset;
    }
    return nullptr;
}

int file_attributes(const char *path, uint16_t *attributes) {
    char host[4096];
    if (!sim_host_path(path, host, sizeof host)) return 3;
    struct stat st;
    if (stat(host, &st) != 0) {
        // DOS tells a missing file (2) from a missing directory (3).
        char *slash = strrchr(host, '/');
        if (slash) *slash = 0;
        return !slash || (stat(host, &st) == 0 && S_ISDIR(st.st_mode)) ? 2 : 3;
    }
    *attributes = (uint16_t)((S_ISDIR(st.st_mode) ? 0x10 : 0) | (st.st_mode & S_IWUSR ? 0 : 0x01));
    return 0;
}
