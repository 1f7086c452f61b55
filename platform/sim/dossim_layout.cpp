// dossim's machine layout: the settings every simulated program reads, and
// the primary interpreter with its environment, laid out as an ordinary
// COMMAND.COM, as 4DOS or as SvarCOM.
#include <string.h>

#include "dossim.h"
#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"

static const char COMSPEC_STRING[] = "COMSPEC=C:\\COMMAND.COM";

void configure_machine(const DossimOptions *o) {
    SimSettings &s = sim_machine()->settings;
    s.dos_version = o->version;
    s.errorlevel_offset = o->offset;
    s.comspec_offset_set = o->comspec_offset_set;
    s.comspec_offset = o->comspec_offset;
    s.noise_seed = o->noise_seed;
    s.output_restore_refused = o->refuse_restore;
    s.far_jump_exec = o->far_jump;
    s.moves_before_refusal = o->moves_before_refusal;
    s.quote_rule = o->quote_rule;
    s.program_file = o->program_file;
    s.decoy_offset = (uint16_t)o->decoy_offset;
    s.decoy_commands = (uint16_t)o->decoy_commands;
    s.stub_offset = (uint16_t)o->stub_offset;
    s.stub_constant = (uint8_t)o->stub_constant;
    s.xms_installed = o->xms;
    s.ems_installed = o->ems;
    s.shell_swap = o->swap;
    s.swap_entry = o->swap_entry;
    s.swap_image_paragraphs = o->swap_paragraphs;
    s.missing_folder_as_file = o->missing_folder_as_file;
    s.fcb_names = o->fcb_names;
    if (o->drive) s.current_drive = (uint8_t)(o->drive - 'A');
}

// The primary's environment: COMSPEC, the --env strings, the closing zero,
// and with --env-tail the program path DOS places after them.
Segment make_primary(const DossimOptions *o) {
    static uint8_t contents[0x8000];
    size_t n = 0;
    const char *strings[MAX_ENV_STRINGS + 1];
    int count = 0;
    if (o->comspec) strings[count++] = COMSPEC_STRING;
    for (int i = 0; i < o->env_count; ++i) strings[count++] = o->env[i];
    for (int i = 0; i < count; ++i) {
        size_t length = strlen(strings[i]) + 1;
        if (n + length + 1 > sizeof contents) fail("environment too large");
        memcpy(contents + n, strings[i], length);
        n += length;
    }
    contents[n++] = 0;
    if (count == 0) contents[n++] = 0;  // an empty list is the pair of zeros alone
    if (o->env_tail) {
        contents[n++] = 1;
        contents[n++] = 0;
        memcpy(contents + n, INTERPRETER_PATH, sizeof INTERPRETER_PATH);
        n += sizeof INTERPRETER_PATH;
    }
    if (n > (size_t)o->env_paragraphs * PARAGRAPH)
        fail("the environment takes %u bytes; --env-size %u holds %u", (unsigned)n,
             o->env_paragraphs, o->env_paragraphs * PARAGRAPH);
    Segment primary =
        o->four_dos.where ? sim_make_four_dos(&o->four_dos, contents, (uint16_t)n, (uint16_t)o->env_paragraphs)
        : o->svarcom      ? sim_make_svarcom(o->svarcom_damage, o->svarcom_release, contents, (uint16_t)n,
                                             (uint16_t)o->env_paragraphs)
                          : sim_make_interpreter(contents, (uint16_t)n, (uint16_t)o->env_paragraphs);
    if (!primary) fail("out of simulated memory");
    sim_machine()->settings.primary = primary;
    return primary;
}
