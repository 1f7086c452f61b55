// FAILWRIT.COM N REPORT PROGRAM [ARGUMENTS]: runs PROGRAM (a full path with
// its extension) while the Nth write to a file that it or any program under
// it makes (function 40h on a handle past the five standard ones) fails as
// DOS fails one after a critical error answered Fail, and every other call
// goes through, the writes after it too. Then REPORT holds "write N failed"
// or "M writes, none failed", and it ends with PROGRAM's exit code. So a
// DOSBox case sees what the DOS runtime's streams make of a write that fails
// once (fail_write_handler.S does the failing).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "dos_calls.h"
#include "program_after.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

extern "C" char fail_write_dos[];
extern "C" uint32_t fail_write_previous;
extern "C" uint16_t fail_write_count, fail_write_nth;

enum { DOS_INTERRUPT = 0x21 };

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: FAILWRIT n report program [arguments]\n");
        return 255;
    }
    // The arguments after PROGRAM go on exactly as typed, quotes included.
    static ProgramAfter program;
    take_program_after(3, &program);

    fail_write_nth = (uint16_t)atoi(argv[1]);
    fail_write_count = 0;
    fail_write_previous = dos_get_vector(DOS_INTERRUPT);
    dos_set_vector(DOS_INTERRUPT, (uint32_t)own_psp() << 16 | (uint16_t)(uintptr_t)fail_write_dos);
    int ran = exec_program_through(dos_exec, argv[3], program.environment, program.environment_size,
                                   program.tail);
    dos_set_vector(DOS_INTERRUPT, fail_write_previous);
    if (ran < 0) {
        fprintf(stderr, "FAILWRIT: cannot run %s\n", argv[3]);
        return 255;
    }
    FILE *report = fopen(argv[2], "wb");
    if (report) {
        if (fail_write_count >= fail_write_nth)
            fprintf(report, "write %u failed\r\n", (unsigned)fail_write_nth);
        else
            fprintf(report, "%u writes, none failed\r\n", (unsigned)fail_write_count);
        fclose(report);
    }
    return (uint8_t)dos_last_return_code();
}
