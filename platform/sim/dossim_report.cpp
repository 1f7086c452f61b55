// dossim's report: the machine after the run, as the scenario tests read it
// (tests/support/sim_run.cpp): the exit code, the errorlevel, the
// environment, the sandbox's files, the table and the counts of the run.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "dossim.h"
#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"
#include "table/address_table.h"

static void print_escaped(FILE *out, uint8_t c) {
    if (c >= 0x20 && c < 0x7F)
        fputc(c, out);
    else
        fprintf(out, "\\x%02X", c);
}

// The strings, then whatever follows the closing zero up to the last
// non-zero byte of the block (a program path that DOS put there, say).
static void print_environment(FILE *out, Segment primary) {
    Segment env = peek_word(primary, PSP_ENVIRONMENT);
    uint32_t capacity = (uint32_t)block_paragraphs(env) * PARAGRAPH;
    uint32_t at = 0;
    fprintf(out, "environment block: %u bytes\n", (unsigned)capacity);
    while (at < capacity && peek_byte(env, (uint16_t)at) != 0) {
        fputs("  ", out);
        for (; at < capacity && peek_byte(env, (uint16_t)at) != 0; ++at)
            print_escaped(out, peek_byte(env, (uint16_t)at));
        fputc('\n', out);
        ++at;
    }
    uint32_t end = capacity;
    while (end > at + 1 && peek_byte(env, (uint16_t)(end - 1)) == 0) --end;
    fprintf(out, "environment tail: ");
    for (uint32_t i = at + 1; i < end; ++i) print_escaped(out, peek_byte(env, (uint16_t)i));
    fputc('\n', out);
}

// The table as the executable file holds it: the marker's first occurrence,
// the count, the slots in use (a learnt entry's fingerprint in the one after;
// a slot of another tag, as earlier releases wrote fingerprints, as a tag).
static void print_table(FILE *out, const char *argv0) {
    FileTable table;
    if (!read_file_table(argv0, &table)) {
        fprintf(out, "table: none\n");
        return;
    }
    fprintf(out, "table: %u entries\n", table.count);
    for (unsigned i = 0; i < table.slots_whole; ++i) {
        const uint8_t *slot = table.slots + 4 * i;
        unsigned version = slot[0] | slot[1] << 8;
        if (version == FINGERPRINT_VERSION)
            fprintf(out, "  fingerprint %04Xh\n", slot[2] | slot[3] << 8);
        else if (is_tag((DosVersion)version))
            fprintf(out, "  tag %04Xh %04Xh\n", version, slot[2] | slot[3] << 8);
        else
            fprintf(out, "  %u.%u %04Xh\n", slot[0], slot[1], slot[2] | slot[3] << 8);
    }
}

void report_machine(const DossimOptions *o, const DossimRun *run) {
    const SimSettings &s = sim_machine()->settings;
    FILE *out = stdout;
    if (o->report) {
        out = fopen(o->report, "w");
        if (!out) fail("cannot write %s", o->report);
    } else {
        fputs("\n--- dossim: the machine after the run ---\n", out);
    }
    fprintf(out, "exit code: %d\n", run->code);
    if (run->four_dos)
        fprintf(out, "errorlevel: %u in 4DOS's word\n", (unsigned)sim_four_dos_level());
    else if (s.errorlevel_offset == SIM_NO_OFFSET)
        fprintf(out, "errorlevel: none\n");
    else
        fprintf(out, "errorlevel: %u at %04Xh\n",
                peek_byte(sim_image_segment(run->primary), (uint16_t)s.errorlevel_offset),
                (unsigned)s.errorlevel_offset);
    print_environment(out, run->primary);
    // Each drive's current directory, as a program would ask DOS for it.
    fprintf(out, "directories:");
    for (int drive = 1; drive <= SIM_DRIVES; ++drive) {
        char folder[SIM_FOLDER_BYTES];
        if (drive_directory(drive, folder) == 0) fprintf(out, " %c:\\%s", 'A' + drive - 1, folder);
    }
    fprintf(out, ", current %c:\n", 'A' + current_drive());
    print_files(out);
    print_table(out, run->argv0);
    fprintf(out, "commands run: %u\n", (unsigned)s.commands_run);
    fprintf(out, "XMS reads: %u\n", (unsigned)s.xms_reads);
    unsigned logged = s.programs_started < SIM_OUTPUT_LOG ? s.programs_started : (unsigned)SIM_OUTPUT_LOG;
    fprintf(out, "program outputs: %.*s%s\n", (int)logged, s.outputs,
            logged < s.programs_started ? "..." : "");
    fprintf(out, "EMS reads: %u\n", (unsigned)s.ems_reads);
    fprintf(out, "4DOS queries: %u\n", (unsigned)s.four_dos_queries);
    if (run->four_dos) fprintf(out, "4DOS state: %s\n", run->four_dos_unchanged ? "unchanged" : "changed");
    if (o->svarcom)
        fprintf(out, "svarcom respawn: %s %s\n", run->svarcom_respawns ? "ok" : "FAILED TO LOAD",
                run->svarcom_respawn);
    fprintf(out, "memory: %s\n", s.next_free == run->free_before ? "all freed" : "not freed");
    if (out != stdout) fclose(out);
}
