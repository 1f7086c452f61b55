// dossim: runs the simulated ERRSTASH.COM on a simulated DOS machine, the way
// a primary command interpreter would, and shows the machine afterwards.
// It runs its parts in turn (dossim.h): the options, the machine folder and
// the files in it, the primary interpreter, the run, and the report.
#include <ftw.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dossim.h"
#include "sim_files.h"
#include "sim_four_dos.h"
#include "sim_interpreter.h"
#include "sim_launcher.h"
#include "sim_machine.h"

enum {
    AFTER_EVERY_COMMAND = -1  // a command number past any decoy window
};

static char temporary_dir[PATH_MAX];  // a machine folder of this run alone

// remove deletes files and empty folders alike. A non-zero result stops the walk.
static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

// FTW_DEPTH visits a folder after its contents, so it is empty when its turn comes; FTW_PHYS keeps
// the walk from following symbolic links out of the machine folder. With --dir the name stays
// empty and nothing is deleted. Clearing it afterwards makes a second call do nothing.
static void remove_temporary_dir(void) {
    if (temporary_dir[0]) nftw(temporary_dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    temporary_dir[0] = 0;
}

void fail(const char *format, ...) {
    remove_temporary_dir();
    va_list args;
    va_start(args, format);
    fputs("dossim: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(125);
}

int main(int argc, char **argv) {
    DossimOptions o = parse_options(argc, argv);

    char dir[PATH_MAX];
    if (!o.dir) {
        const char *tmp = getenv("TMPDIR");
        snprintf(dir, sizeof dir, "%s/dossim-XXXXXX", tmp ? tmp : "/tmp");
        if (!mkdtemp(dir)) fail("cannot make a temporary folder");
        strcpy(temporary_dir, dir);
    } else {
        if (!realpath(o.dir, dir)) {
            make_folders(o.dir);
            if (!realpath(o.dir, dir)) fail("cannot use %s", o.dir);
        }
    }
    char sandbox[PATH_MAX + 16], second_drive[PATH_MAX + 16], machine_file[PATH_MAX + 16];
    snprintf(sandbox, sizeof sandbox, "%s/C", dir);
    snprintf(machine_file, sizeof machine_file, "%s/machine.img", dir);
    make_folders(sandbox);
    snprintf(second_drive, sizeof second_drive, "%s/D", dir);
    make_folders(second_drive);
    if (!sim_create_machine_file(machine_file)) fail("cannot make %s", machine_file);
    sim_set_root(sandbox);
    configure_machine(&o);

    install_files(&o);
    arrange_folders(&o);
    char argv0[256];
    if (!sim_find_program(o.argv0, argv0, sizeof argv0)) fail("no program at %s", o.argv0);

    Segment primary = make_primary(&o);
    bool four_dos = o.four_dos.where != SIM_FOUR_DOS_NONE;
    if (four_dos)
        sim_four_dos_store_level((uint16_t)o.errorlevel);
    else
        sim_store_errorlevel(primary, (uint32_t)AFTER_EVERY_COMMAND, (uint8_t)o.errorlevel);
    Segment free_before = sim_machine()->settings.next_free;

    fflush(stdout);
    uint64_t seen_before = 0;
    if (four_dos) {
        sim_four_dos_swap_out();
        seen_before = sim_four_dos_digest();
    } else {
        sim_swap_out(primary);
    }
    if (o.proven) tie_primary_entry(primary, argv0);
    int code = sim_run_program(argv0, o.tail, primary, -1, -1);
    // What 4DOS finds when it swaps back in.
    bool four_dos_unchanged = four_dos && sim_four_dos_digest() == seen_before;
    if (four_dos) {
        sim_four_dos_swap_in();
        if (code >= 0) sim_four_dos_store_level((uint16_t)code);
    } else {
        sim_swap_in(primary);
        if (code >= 0) sim_store_errorlevel(primary, (uint32_t)AFTER_EVERY_COMMAND, (uint8_t)code);
    }

    DossimRun run = {code, primary, argv0, four_dos, four_dos_unchanged, free_before, false, ""};
    if (o.svarcom)
        run.svarcom_respawns = sim_svarcom_respawns(primary, run.svarcom_respawn, sizeof run.svarcom_respawn);
    report_machine(&o, &run);

    remove_temporary_dir();
    return code < 0 ? 125 : code;
}
