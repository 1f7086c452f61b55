// The simulated ERRSTASH.COM: one simulated DOS program run as a host
// process. The simulated interpreter starts it with the machine file, the
// sandbox folder and the program's PSP in the host environment.
#include <stdio.h>
#include <stdlib.h>

#include "front/run_driver.h"
#include "sim_files.h"
#include "sim_machine.h"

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
    return run_program(argc, argv) & 0xFF;
}
