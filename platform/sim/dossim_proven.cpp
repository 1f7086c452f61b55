// dossim --proven: a machine whose ERRSTASH.COM already trusts the primary,
// as a first start under it leaves the file (the running version's shipped
// offset proven there, or its own offset learnt): the entry (version, the
// primary's --offset) and the primary's fingerprint after it. The
// fingerprint is the program's own, taken as a started program of the
// primary takes it, and the slots are written by the program's own
// self-upgrade; the counts the report shows are put back afterwards.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "dossim.h"
#include "identity/shell_identity.h"
#include "sim_interpreter.h"
#include "sim_launcher.h"
#include "sim_machine.h"
#include "table/address_table.h"

// The primary's fingerprint, read by the program's own code from a PSP the
// primary started, laid out as sim_run_program lays one out, then freed.
static uint16_t primary_fingerprint(Segment primary) {
    Segment psp = sim_make_psp(SIM_PROGRAM_PARAGRAPHS, primary, 0);
    if (!psp) fail("out of simulated memory");
    sim_lay_exec_return(primary, psp);
    sim_set_own_psp(psp);
    ShellImage image;
    if (read_owning_shell(&image) != BY_TABLE) fail("--proven: the primary is not read through the table");
    uint16_t fingerprint = interpreter_fingerprint(&image);
    sim_set_own_psp(0);
    sim_free(psp);
    return fingerprint;
}

// Whether the file's table ties an entry to `fingerprint` already: the pair
// of slots, among the slots in use.
static bool already_tied(const char *argv0, uint16_t fingerprint) {
    FileTable table;
    if (!read_file_table(argv0, &table)) return false;
    for (unsigned i = 1; i < table.slots_whole; ++i) {
        const uint8_t *slot = table.slots + 4 * i;
        if ((slot[0] | slot[1] << 8) == FINGERPRINT_VERSION && (slot[2] | slot[3] << 8) == fingerprint &&
            slot[-4] != 0xFF)
            return true;
    }
    return false;
}

void tie_primary_entry(Segment primary, const char *argv0) {
    SimSettings &s = sim_machine()->settings;
    const SimSettings before = s;
    uint16_t fingerprint = primary_fingerprint(primary);
    // The reading above asked the drivers and the multiplex as the run will.
    s.xms_reads = before.xms_reads;
    s.ems_reads = before.ems_reads;
    s.four_dos_queries = before.four_dos_queries;
    if (already_tied(argv0, fingerprint)) return;
    if (!append_learnt_entry(argv0, s.dos_version, (uint16_t)s.errorlevel_offset, fingerprint))
        fail("--proven: cannot write the entry into %s", argv0);
}
