// The simulated ERRSTASH.COM: one simulated DOS program run as a host
// process. The simulated interpreter starts it with the machine file, the
// sandbox folder and the program's PSP in the host environment.
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include "front/run_driver.h"
#include "sim_files.h"
#include "sim_machine.h"

// A DOS C runtime writes its console streams in text mode, "\n" as CR LF,
// also when they are redirected to a file; the simulated program does too.
static ssize_t write_text(void *cookie, const char *bytes, size_t size) {
    int fd = (int)(long)cookie;
    for (size_t i = 0; i < size; ++i) {
        const char *out = bytes[i] == '\n' ? "\r\n" : &bytes[i];
        size_t length = bytes[i] == '\n' ? 2 : 1;
        if (write(fd, out, length) != (ssize_t)length) return i ? (ssize_t)i : -1;
    }
    return (ssize_t)size;
}

static FILE *text_stream(int fd) {
    cookie_io_functions_t io = {nullptr, write_text, nullptr, nullptr};
    return fopencookie((void *)(long)fd, "w", io);
}

int main(int argc, char **argv) {
    const char *machine_file = getenv("DOSSIM_MACHINE");
    const char *root = getenv("DOSSIM_ROOT");
    const char *psp = getenv("DOSSIM_PSP");
    if (!machine_file || !root || !psp || !sim_attach_machine_file(machine_file)) {
        fprintf(stderr, "errstash: run me through dossim\n");
        return 1;
    }
    sim_set_root(root);
    sim_set_own_psp((Segment)strtoul(psp, nullptr, 16));
    FILE *out = text_stream(1);
    FILE *err = text_stream(2);
    if (!out || !err) {
        fprintf(stderr, "errstash: no console streams\n");
        return 1;
    }
    stdout = out;
    stderr = err;
    setvbuf(stderr, nullptr, _IONBF, 0);
    return run_program(argc, argv) & 0xFF;
}
