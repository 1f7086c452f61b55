#include "sim_files.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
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
#undef fileno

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

static const SimSettings *settings(void) { return sim_machine() ? &sim_machine()->settings : nullptr; }

static int current_drive_index(void) { return settings() ? settings()->current_drive : 2; }

// The host folder of drive `drive` (0 for A:): C: is the root, any other
// drive the folder of its letter beside it, when there is one.
static bool drive_folder(int drive, char *folder, size_t size) {
    size_t n = strlen(root);
    if (drive == 2) {
        if (n >= size) return false;
        strcpy(folder, root);
        return true;
    }
    const char *slash = strrchr(root, '/');
    size_t parent = slash ? (size_t)(slash - root) : 0;
    if (drive < 0 || drive >= SIM_DRIVES || !slash || parent + 3 > size) return false;
    memcpy(folder, root, parent);
    folder[parent] = '/';
    folder[parent + 1] = (char)('A' + drive);
    folder[parent + 2] = 0;
    struct stat st;
    return stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

bool sim_full_path(const char *dos_path, char *full, size_t size) {
    int drive = current_drive_index();
    const char *p = dos_path;
    if (isalpha((unsigned char)p[0]) && p[1] == ':') {
        drive = toupper((unsigned char)p[0]) - 'A';
        p += 2;
    }
    char path[512];
    path[0] = 0;
    if (*p != '\\' && *p != '/' && settings() && drive < SIM_DRIVES) {
        snprintf(path, sizeof path, "%s", settings()->directories[drive]);
        if (path[0] && *p) strcat(path, "\\");
    }
    if (strlen(path) + strlen(p) >= sizeof path) return false;
    strcat(path, p);
    // The folders one by one, "." and ".." as DOS takes them.
    char out[512] = "X:";
    out[0] = (char)('A' + drive);
    size_t n = 2;
    for (char *part = strtok(path, "\\/"); part; part = strtok(nullptr, "\\/")) {
        if (strcmp(part, ".") == 0) continue;
        if (strcmp(part, "..") == 0) {
            while (n > 2 && out[n - 1] != '\\') --n;
            if (n > 2) --n;
            continue;
        }
        if (n + 1 + strlen(part) >= sizeof out) return false;
        out[n++] = '\\';
        for (; *part; ++part) out[n++] = (char)toupper((unsigned char)*part);
    }
    if (n == 2) out[n++] = '\\';
    out[n] = 0;
    if (n >= size) return false;
    strcpy(full, out);
    return true;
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
    if (strpbrk(dos_path, "\"<>|")) return false;
    char full[512];
    if (!sim_full_path(dos_path, full, sizeof full) || !drive_folder(full[0] - 'A', host_path, size)) return false;
    size_t n = strlen(host_path);
    if (!full[3]) return true;
    if (n + 1 + strlen(full + 3) >= size) return false;
    host_path[n++] = '/';
    for (const char *p = full + 3; *p; ++p) host_path[n++] = *p == '\\' ? '/' : *p;
    host_path[n] = 0;
    return true;
}

int current_drive(void) { return current_drive_index(); }

int drive_directory(int drive, char *folder) {
    int index = drive ? drive - 1 : current_drive_index();
    char host[4096];
    if (root[0] ? !drive_folder(index, host, sizeof host) : index != 2) return -1;
    snprintf(folder, SIM_FOLDER_BYTES, "%s", settings() ? settings()->directories[index] : "");
    return 0;
}

int change_directory(const char *path) {
    char full[512], host[4096];
    struct stat st;
    if (!sim_machine() || !sim_full_path(path, full, sizeof full) || strlen(full + 3) >= SIM_FOLDER_BYTES ||
        !sim_host_path(full, host, sizeof host) || stat(host, &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    strcpy(sim_machine()->settings.directories[full[0] - 'A'], full + 3);
    return 0;
}

// A file whose DOS read-only attribute is set has no owner write bit here;
// root may write anything, so the simulated DOS checks the bit itself.
static bool read_only(const char *host_path) {
    struct stat st;
    return stat(host_path, &st) == 0 && !(st.st_mode & S_IWUSR);
}

// A new file in a folder without its owner's write bit: read-only media,
// as a write-protected disk or a CD-ROM is.
static bool in_read_only_folder(const char *host_path) {
    struct stat st;
    if (stat(host_path, &st) == 0) return false;
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", host_path);
    char *slash = strrchr(folder, '/');
    if (!slash) return false;
    *slash = 0;
    return stat(folder, &st) == 0 && !(st.st_mode & S_IWUSR);
}

// The armed failure (sim_fail_file_call), and the one stream it lies in wait
// on. That stream buffers as the DOS runtime's streams do: its writes wait
// in a buffer of the same size, which goes out in one write (DOS function
// 40h) before a seek (42h), a read or the close, and a write that fails
// loses what it held. Over it the host's C library passes each call straight
// through (unbuffered), so that its own buffering adds no calls of its own.
static SimFileCall failing_call;
static int calls_to_failure;
static bool call_failed;
static FILE *failing_stream;
static int failing_descriptor = -1;
static char pending[256];
static size_t pending_bytes;
static bool write_failed;

void sim_fail_file_call(SimFileCall call, int nth) {
    failing_call = call;
    calls_to_failure = nth;
    call_failed = false;
}

bool sim_file_call_failed(void) { return call_failed; }

static bool fails_now(SimFileCall call) {
    if (call != failing_call || calls_to_failure == 0 || --calls_to_failure != 0) return false;
    call_failed = true;
    errno = EIO;
    return true;
}

// As the runtime's stream does, a failed write marks the stream for good.
static bool write_pending(void) {
    size_t bytes = pending_bytes;
    pending_bytes = 0;
    if (bytes != 0 && (fails_now(SIM_FILE_WRITE) ||
                       write(failing_descriptor, pending, bytes) != (ssize_t)bytes))
        write_failed = true;
    return !write_failed;
}

static ssize_t failing_read(void *, char *buffer, size_t size) {
    return write_pending() ? read(failing_descriptor, buffer, size) : -1;
}

static ssize_t failing_write(void *, const char *buffer, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (pending_bytes == sizeof pending && !write_pending()) return -1;
        pending[pending_bytes++] = buffer[i];
    }
    return (ssize_t)size;
}

static int failing_seek(void *, off64_t *position, int whence) {
    if (!write_pending() || fails_now(SIM_FILE_SEEK)) return -1;
    off_t moved = lseek(failing_descriptor, *position, whence);
    if (moved < 0) return -1;
    *position = moved;
    return 0;
}

static int failing_close(void *) {
    bool written = write_pending();
    failing_stream = nullptr;
    int closed = close(failing_descriptor);
    failing_descriptor = -1;
    return written && closed == 0 ? 0 : -1;
}

static FILE *open_failing(const char *host, const char *mode) {
    int descriptor = mode[0] == 'w' ? open(host, O_WRONLY | O_CREAT | O_TRUNC, 0644) : open(host, O_RDWR);
    if (descriptor < 0) return nullptr;
    cookie_io_functions_t calls = {failing_read, failing_write, failing_seek, failing_close};
    failing_descriptor = descriptor;
    pending_bytes = 0;
    write_failed = false;
    failing_stream = fopencookie(nullptr, mode, calls);
    if (!failing_stream) {
        close(descriptor);
        failing_descriptor = -1;
        return nullptr;
    }
    setvbuf(failing_stream, nullptr, _IONBF, 0);
    return failing_stream;
}

FILE *sim_fopen(const char *path, const char *mode) {
    char host[4096];
    if (!sim_host_path(path, host, sizeof host)) return nullptr;
    bool writes = strpbrk(mode, "wa+") != nullptr;
    if (writes && strcmp(host, "/dev/null") != 0 && (read_only(host) || in_read_only_folder(host))) {
        errno = EACCES;
        return nullptr;
    }
    if (calls_to_failure != 0 && !failing_stream && (mode[0] == 'w' || strchr(mode, '+')))
        return open_failing(host, mode);
    return fopen(host, mode);
}

int sim_fileno(FILE *stream) {
    return stream == failing_stream ? failing_descriptor : fileno(stream);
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
        // DOSBox answers 2 for both (SimSettings.missing_folder_as_file).
        char *slash = strrchr(host, '/');
        if (slash) *slash = 0;
        bool folder = !slash || (stat(host, &st) == 0 && S_ISDIR(st.st_mode));
        return folder || (settings() && settings()->missing_folder_as_file) ? 2 : 3;
    }
    *attributes = (uint16_t)((S_ISDIR(st.st_mode) ? 0x10 : 0) | (st.st_mode & S_IWUSR ? 0 : 0x01));
    return 0;
}
