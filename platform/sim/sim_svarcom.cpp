#include "sim_svarcom.h"

#include <string.h>

#include "identity/svarcom_layout.h"
#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"

namespace {

struct Layout {
    uint16_t paragraphs;  // as SvarCOM 2025.1, 2022.1 and 2022.0 showed in DOSBox
    uint16_t boot;        // COMSPECBOOT
    uint16_t min_paragraphs;
};

const Layout LAYOUTS[] = {
    {SVARCOM_2025_PARAGRAPHS, SVARCOM_BOOT_COMSPEC, SVARCOM_MIN_PARAGRAPHS},
    {0x59, SVARCOM_BOOT_COMSPEC, SVARCOM_MIN_PARAGRAPHS},
    {0x69, SVARCOM_2022_BOOT_COMSPEC, SVARCOM_2022_MIN_PARAGRAPHS},
};

const char COMSPEC_NAME[] = "COMSPEC=";

void name_block(Segment block, const char *name) {
    memcpy(sim_address((Segment)(block - 1), MCB_NAME), name, strlen(name) + 1);
}

uint16_t pointer_offset(const Layout &l) {
    return (uint16_t)(l.boot - (SVARCOM_BOOT_COMSPEC - SVARCOM_COMSPEC_POINTER));
}

// Offset of COMSPEC's value among the strings of `env`, or 0.
uint16_t comspec_value_at(Segment env) {
    uint16_t at = 0;
    while (peek_byte(env, at)) {
        if (memcmp(sim_address(env, at), COMSPEC_NAME, sizeof COMSPEC_NAME - 1) == 0)
            return (uint16_t)(at + sizeof COMSPEC_NAME - 1);
        at = (uint16_t)(at + strlen((const char *)sim_address(env, at)) + 1);
    }
    return 0;
}

// SvarCOM sets COMSPEC anew when it starts, which puts it behind the other
// strings; the pair and what follows it stay.
void move_comspec_last(Segment env) {
    uint16_t value = comspec_value_at(env);
    if (!value) return;
    char *string = (char *)sim_address(env, (uint16_t)(value - (sizeof COMSPEC_NAME - 1)));
    size_t length = strlen(string) + 1;
    char *end = string;
    while (*end) end += strlen(end) + 1;
    char saved[0x8000];
    memcpy(saved, string, length);
    memmove(string, string + length, (size_t)(end - string) - length);
    memcpy(end - length, saved, length);
}

}  // namespace

uint16_t sim_svarcom_level_offset(uint8_t release) {
    return (uint16_t)(LAYOUTS[release].boot + sizeof SVARCOM_BOOT_COMSPEC_TEXT);
}

Segment sim_make_svarcom(uint8_t damage, uint8_t release, const uint8_t *env, uint16_t env_length,
                         uint16_t env_paragraphs) {
    const Layout &l = LAYOUTS[release];
    Segment started_by = release == SIM_SVARCOM_2024 ? 0 : sim_make_interpreter(env, env_length, env_paragraphs);
    if (release != SIM_SVARCOM_2024 && !started_by) return 0;
    Segment env_block = sim_make_environment(env_paragraphs, env, env_length, 0);
    Segment rmod = env_block ? sim_make_psp(l.paragraphs, 0, env_block) : 0;
    if (!rmod) return 0;
    sim_put_word(rmod, PSP_PARENT, started_by ? started_by : rmod);
    sim_set_block_owner(env_block, rmod);
    name_block(env_block, "SVARENV");
    name_block(rmod, damage == SIM_SVARCOM_NAME ? "SVARCON" : "SVARCOM");
    if (damage == SIM_SVARCOM_OWNER) sim_set_block_owner(rmod, env_block);
    // The sim's allocator never walks the chain: a control block that lies
    // about the size disturbs nothing else.
    if (damage == SIM_SVARCOM_SHORT) sim_put_word((Segment)(rmod - 1), MCB_SIZE, (uint16_t)(l.min_paragraphs - 1));
    uint64_t signature = SVARCOM_SIGNATURE;
    if (damage == SIM_SVARCOM_SIGNATURE) signature ^= (uint64_t)1 << 48;
    memcpy(sim_address(rmod, SVARCOM_SIGNATURE_AT), &signature, sizeof signature);
    memcpy(sim_address(rmod, l.boot), SVARCOM_BOOT_COMSPEC_TEXT, sizeof SVARCOM_BOOT_COMSPEC_TEXT);
    if (damage == SIM_SVARCOM_BOOT_END) *sim_address(rmod, (uint16_t)(l.boot + sizeof SVARCOM_BOOT_COMSPEC_TEXT - 1)) = 'X';
    move_comspec_last(env_block);
    sim_put_word(rmod, pointer_offset(l), comspec_value_at(env_block));
    SimSettings &s = sim_machine()->settings;
    s.svarcom_psp = rmod;
    s.svarcom_started_by = started_by;
    s.svarcom_pointer_at = pointer_offset(l);
    return rmod;
}

bool sim_svarcom_respawns(Segment rmod, char *text, size_t size) {
    Segment env = peek_word(rmod, PSP_ENVIRONMENT);
    uint16_t pointer_at = sim_machine()->settings.svarcom_pointer_at;
    uint16_t at = peek_word(rmod, pointer_at);
    Segment from = at ? env : rmod;
    if (!at) at = (uint16_t)(pointer_at + 2);
    size_t n = 0;
    for (; n + 1 < size && peek_byte(from, (uint16_t)(at + n)); ++n) text[n] = (char)peek_byte(from, (uint16_t)(at + n));
    text[n] = 0;
    uint16_t value = comspec_value_at(env);
    const char *expected = value ? (const char *)sim_address(env, value) : SVARCOM_BOOT_COMSPEC_TEXT;
    return strcmp(text, expected) == 0;
}
