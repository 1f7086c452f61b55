// dossim's parts, which dossim_main.cpp runs in turn: the options
// (dossim_options.cpp), the machine's layout (dossim_layout.cpp), the
// sandbox's files (dossim_files.cpp) and the report (dossim_report.cpp).
#ifndef ERRSTASH_PLATFORM_SIM_DOSSIM_H
#define ERRSTASH_PLATFORM_SIM_DOSSIM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "services/dos_services.h"
#include "sim_four_dos.h"
#include "sim_svarcom.h"

enum {
    MAX_ENV_STRINGS = 64,
    MAX_TAIL = 126,
    MAX_FOLDERS = 8
};

// The primary's program: where the sandbox holds it, and what DOS places
// after the environment's strings (--env-tail).
static const char INTERPRETER_PATH[] = "C:\\COMMAND.COM";

struct DossimOptions {
    const char *dir;
    DosVersion version;
    unsigned errorlevel;
    int32_t offset;
    bool comspec_offset_set;
    int32_t comspec_offset;
    const char *env[MAX_ENV_STRINGS];
    int env_count;
    unsigned env_paragraphs;
    bool comspec;
    bool env_tail;
    uint32_t noise_seed;
    unsigned decoy_offset, decoy_commands;
    unsigned stub_offset, stub_constant;
    bool xms;
    bool ems;
    bool refuse_restore;
    bool far_jump;
    uint32_t moves_before_refusal;  // --refuse-moves-after; 0: no move refused
    uint8_t quote_rule;
    uint8_t swap;
    uint16_t swap_entry, swap_paragraphs;  // --swap-build (0: the defaults)
    SimFourDosSetup four_dos;
    bool svarcom;
    uint8_t svarcom_damage;   // SimSvarcomDamage
    uint8_t svarcom_release;  // SimSvarcomRelease
    bool proven;
    const char *program;
    uint8_t program_file;  // SimProgramFile, for the program's own run
    const char *argv0;
    // --cd: each a folder made the current directory of its drive; --drive:
    // the current drive's letter (0: C:); --read-only: folders whose files
    // cannot be created (read-only media).
    const char *directories[MAX_FOLDERS];
    int directory_count;
    char drive;
    const char *read_only[MAX_FOLDERS];
    int read_only_count;
    bool missing_folder_as_file;
    bool fcb_names;
    const char *report;
    char tail[MAX_TAIL + 1];
};

// What the run leaves for the report besides the machine itself.
struct DossimRun {
    int code;                 // the program's exit code, or -1
    Segment primary;
    const char *argv0;        // the program's DOS path, as found
    bool four_dos;            // the primary is laid out as 4DOS
    bool four_dos_unchanged;  // 4DOS's state is what it swapped out
    Segment free_before;      // the first free segment before the run
    // A SvarCOM-like primary's respawn after the run: the text it loads
    // its transient part from, and whether that is COMSPEC's value.
    bool svarcom_respawns;
    char svarcom_respawn[128];
};

// The message after "dossim: ", then the end with 125 (the temporary
// machine folder removed).
void fail(const char *format, ...);

// --help prints the usage and ends the run.
DossimOptions parse_options(int argc, char **argv);

void make_folders(const char *path);
void host_path_of(const char *dos_path, char *host, size_t size);
// The table as the executable file at `argv0` holds it: its count and slots
// after the marker's first occurrence, in a copy of the file, and the slots
// that copy holds whole (at most the count and 100); null when the file
// holds no marker with a count behind it.
struct FileTable {
    unsigned count;
    unsigned slots_whole;
    const uint8_t *slots;  // 4 bytes each: version, then offset or fingerprint
};
bool read_file_table(const char *argv0, FileTable *table);
void install_files(const DossimOptions *o);
// After install_files: the --cd folders (made) current, the --read-only
// ones (made) read-only.
void arrange_folders(const DossimOptions *o);
void print_files(FILE *out);

void configure_machine(const DossimOptions *o);
Segment make_primary(const DossimOptions *o);

// --proven: the program at `argv0` gets the entry a first start under the
// primary leaves (dossim_proven.cpp). After the primary is laid out and
// swapped out, before the run.
void tie_primary_entry(Segment primary, const char *argv0);

// To standard output after a heading, or to the --report file.
void report_machine(const DossimOptions *o, const DossimRun *run);

#endif
