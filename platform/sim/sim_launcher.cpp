#include "sim_launcher.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "argument_splitter.h"
#include "services/dos_layout.h"
#include "sim_files.h"
#include "sim_interpreter.h"
#include "sim_machine.h"

// The host C library, not the simulated DOS's routing of the program build.
#undef fopen
#undef remove
#undef getenv

extern char **environ;

enum {
    MAX_TAIL = 126,            // length byte and carriage return take the rest
    MAX_ARGUMENTS = 64,
    MAX_ENVIRONMENT = 0x8000,  // what DOS lets a block hold
    SPAWN_ATTEMPTS = 20
};

static bool program_path_known(void) { return (dos_version() & 0xFF) >= 3; }

static bool is_regular_file(const char *dos_path) {
    char host[4096];
    struct stat st;
    return sim_host_path(dos_path, host, sizeof host) && stat(host, &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool sim_find_program(const char *name, char *dos_path, size_t size) {
    char full[256];
    if (!sim_full_path(name, full, sizeof full - sizeof ".COM")) return false;
    const char *last = strrchr(full, '\\');
    bool has_extension = strchr(last, '.') != nullptr;
    const char *extensions[] = {"", ".COM", ".EXE", ".BAT"};
    for (int i = has_extension ? 0 : 1; i < (has_extension ? 1 : 4); ++i) {
        char candidate[sizeof full];
        snprintf(candidate, sizeof candidate, "%s%s", full, extensions[i]);
        if (is_regular_file(candidate) && strlen(candidate) < size) {
            strcpy(dos_path, candidate);
            return true;
        }
    }
    return false;
}

// The parent's strings and a closing zero; from DOS 3.0 on also the word 1
// and the program's path.
static size_t child_environment(Segment parent, const char *dos_path, uint8_t *out) {
    Segment env = peek_word(parent, PSP_ENVIRONMENT);
    size_t n = 0;
    while (n < MAX_ENVIRONMENT - 300 && peek_byte(env, (uint16_t)n) != 0) {
        while (n < MAX_ENVIRONMENT - 300 && peek_byte(env, (uint16_t)n) != 0) {
            out[n] = peek_byte(env, (uint16_t)n);
            ++n;
        }
        out[n++] = 0;
    }
    out[n++] = 0;
    if (!program_path_known()) return n;
    out[n++] = 1;
    out[n++] = 0;
    strcpy((char *)out + n, dos_path);
    return n + strlen(dos_path) + 1;
}

// A fresh copy of the program file beside the machine file, outside the
// sandbox, so the program may rewrite its own file while the copy runs.
static bool copy_image(const char *host_path, char *copy_path, size_t size) {
    snprintf(copy_path, size, "%s.image-XXXXXX", sim_machine_file());
    int out = mkstemp(copy_path);
    if (out < 0) return false;
    int in = open(host_path, O_RDONLY);
    bool ok = in >= 0;
    char buffer[65536];
    ssize_t got;
    while (ok && (got = read(in, buffer, sizeof buffer)) > 0)
        ok = write(out, buffer, (size_t)got) == got;
    ok = ok && got == 0 && fchmod(out, 0700) == 0;
    if (in >= 0) close(in);
    ok = close(out) == 0 && ok;
    if (!ok) unlink(copy_path);
    return ok;
}

// The host environment minus any DOSSIM_ variables, plus the three that
// attach the program to this machine.
static char **program_environment(Segment psp, char *machine, char *root, char *psp_text) {
    size_t n = 0;
    while (environ[n]) ++n;
    char **envp = (char **)calloc(n + 4, sizeof *envp);
    if (!envp) return nullptr;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
        if (strncmp(environ[i], "DOSSIM_", 7) != 0) envp[k++] = environ[i];
    snprintf(machine, 4200, "DOSSIM_MACHINE=%s", sim_machine_file());
    snprintf(root, 4200, "DOSSIM_ROOT=%s", sim_root());
    snprintf(psp_text, 32, "DOSSIM_PSP=%04X", psp);
    envp[k++] = machine;
    envp[k++] = root;
    envp[k++] = psp_text;
    return envp;
}

// The letter of SimSettings.outputs for the host descriptor `fd`.
static char output_kind(int fd) {
    char link[64], target[4096], root[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) return 'C';
    target[n] = 0;
    if (strcmp(target, "/dev/null") == 0) return 'N';
    size_t length = realpath(sim_root(), root) ? strlen(root) : 0;
    return length && strncmp(target, root, length) == 0 && target[length] == '/' ? 'F' : 'C';
}

static void log_output(int output) {
    SimSettings &s = sim_machine()->settings;
    if (s.programs_started < SIM_OUTPUT_LOG) s.outputs[s.programs_started] = output_kind(output);
    ++s.programs_started;
}

static int spawn_and_wait(const char *image, char **argv, char **envp, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);
    pid_t pid;
    int error = ETXTBSY;
    // A copy just closed can still be busy for an instant if another thread
    // forked while it was open; try again rather than fail the run.
    for (int i = 0; i < SPAWN_ATTEMPTS && error == ETXTBSY; ++i) {
        error = posix_spawn(&pid, image, &actions, nullptr, argv, envp);
        if (error == ETXTBSY) usleep(10000);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        fprintf(stderr, "dossim: cannot start %s: %s\n", argv[0], strerror(error));
        return -1;
    }
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    fprintf(stderr, "dossim: %s ended by signal %d\n", argv[0], WTERMSIG(status));
    return 255;
}

// SimSettings.program_file, once: the program's file renamed or cut short
// while its image runs.
static void change_program_file(const char *host_path) {
    SimSettings &s = sim_machine()->settings;
    uint8_t change = s.program_file;
    s.program_file = SIM_PROGRAM_KEPT;
    struct stat st;
    if (change == SIM_PROGRAM_CUT && stat(host_path, &st) == 0 && st.st_size > 0) {
        if (truncate(host_path, st.st_size - 1) != 0) fprintf(stderr, "dossim: cannot cut %s\n", host_path);
    } else if (change == SIM_PROGRAM_MOVED) {
        char moved[4200];
        snprintf(moved, sizeof moved, "%s", host_path);
        char *dot = strrchr(moved, '.');
        if (!dot || strchr(dot, '/')) dot = moved + strlen(moved);
        snprintf(dot, sizeof moved - (size_t)(dot - moved), ".OLD");
        if (rename(host_path, moved) != 0) fprintf(stderr, "dossim: cannot move %s\n", host_path);
    }
}

int sim_run_program(const char *dos_path, const char *tail, Segment parent,
                    int input, int output) {
    size_t tail_length = strlen(tail);
    char host_path[4096];
    if (tail_length > MAX_TAIL || !sim_host_path(dos_path, host_path, sizeof host_path)) {
        fprintf(stderr, "dossim: cannot start %s\n", dos_path);
        return -1;
    }

    static uint8_t env_bytes[MAX_ENVIRONMENT];
    size_t env_length = child_environment(parent, dos_path, env_bytes);
    Segment env = sim_allocate((uint16_t)((env_length + PARAGRAPH - 1) / PARAGRAPH), 0);
    Segment psp = env ? sim_make_psp(SIM_PROGRAM_PARAGRAPHS, parent, env) : 0;
    if (!psp) {
        if (env) sim_free(env);
        fprintf(stderr, "Insufficient memory\n");
        return -1;
    }
    memcpy(sim_address(env, 0), env_bytes, env_length);
    sim_set_block_owner(env, psp);
    sim_lay_exec_return(parent, psp);
    uint8_t *psp_tail = sim_address(psp, PSP_COMMAND_TAIL);
    psp_tail[0] = (uint8_t)tail_length;
    memcpy(psp_tail + 1, tail, tail_length);
    psp_tail[1 + tail_length] = '\r';

    char argument_text[2 * MAX_TAIL + 1];
    char *argv[MAX_ARGUMENTS + 2];
    argv[0] = program_path_known() ? (char *)dos_path : (char *)"";
    int argc = 1 + split_arguments(tail, tail_length, argument_text, argv + 1, MAX_ARGUMENTS);
    argv[argc] = nullptr;

    int code = -1;
    char image[4200];
    static char machine[4200], root[4200], psp_text[32];
    char **envp = program_environment(psp, machine, root, psp_text);
    if (!envp || !copy_image(host_path, image, sizeof image)) {
        fprintf(stderr, "dossim: cannot copy %s\n", dos_path);
    } else {
        change_program_file(host_path);
        log_output(output >= 0 ? output : 1);
        code = spawn_and_wait(image, argv, envp, input, output);
        unlink(image);
    }
    free(envp);
    sim_free(env);
    return code;
}
