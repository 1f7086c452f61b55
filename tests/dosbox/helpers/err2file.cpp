// ERR2FILE.COM FILE PROGRAM [ARGUMENTS]: runs PROGRAM (a full path with its
// extension) with standard error sent to FILE, and ends with its exit code.
// DOSBox's shell has no 2> redirection; this stands in for it.
#include <stdint.h>
#include <stdio.h>

#include "dos_calls.h"
#include "program_after.h"
#include "services/dos_services.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: ERR2FILE file program [arguments]\n");
        return 255;
    }
    // The arguments after PROGRAM go on exactly as typed, quotes included.
    static ProgramAfter program;
    take_program_after(2, &program);

    int32_t handle = dos_create(argv[1]);
    if (handle < 0 || dos_duplicate_to((uint16_t)handle, 2) < 0) {
        fprintf(stderr, "ERR2FILE: cannot create %s\n", argv[1]);
        return 255;
    }
    dos_close((uint16_t)handle);
    if (exec_program_through(dos_exec, argv[2], program.environment, program.environment_size,
                             program.tail) < 0) {
        fprintf(stderr, "ERR2FILE: cannot run %s\n", argv[2]);
        return 255;
    }
    return (uint8_t)dos_last_return_code();
}
