#include "sim_machine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "services/dos_layout.h"

static SimMachine *machine;
static Segment running_psp;

static const char MAGIC[8] = "DOSSIM1";
static char machine_file[4096];

static void reset(SimMachine *m) {
    memset(m, 0, sizeof *m);
    memcpy(m->settings.magic, MAGIC, sizeof MAGIC);
    m->settings.dos_version = 0x0005;
    m->settings.switch_char = '/';
    m->settings.errorlevel_offset = SIM_NO_OFFSET;
    m->settings.next_free = SIM_FIRST_SEGMENT;
    m->settings.current_drive = 2;
}

void sim_attach_private(void) {
    static SimMachine *private_machine;
    if (!private_machine) private_machine = (SimMachine *)malloc(sizeof(SimMachine));
    machine = private_machine;
    reset(machine);
    running_psp = 0;
    machine_file[0] = 0;
}

static bool map_file(const char *path, bool fresh) {
    int fd = open(path, fresh ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR, 0644);
    if (fd < 0) return false;
    if (fresh && ftruncate(fd, sizeof(SimMachine)) != 0) {
        close(fd);
        return false;
    }
    void *p = mmap(nullptr, sizeof(SimMachine), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return false;
    machine = (SimMachine *)p;
    if (fresh) reset(machine);
    machine_file[0] = 0;
    if (strlen(path) < sizeof machine_file) strcpy(machine_file, path);
    return memcmp(machine->settings.magic, MAGIC, sizeof MAGIC) == 0;
}

bool sim_create_machine_file(const char *path) { return map_file(path, true); }
bool sim_attach_machine_file(const char *path) { return map_file(path, false); }

SimMachine *sim_machine(void) { return machine; }

const char *sim_machine_file(void) { return machine_file; }

void sim_set_own_psp(Segment psp) { running_psp = psp; }

uint8_t *sim_address(Segment segment, uint16_t offset) {
    // Real mode with A20 off: addresses wrap at 1 MiB.
    uint32_t linear = ((uint32_t)segment * PARAGRAPH + offset) & (SIM_MEMORY_BYTES - 1);
    return machine->memory + linear;
}

void sim_put_word_at(uint8_t *at, uint16_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

void sim_put_word(Segment segment, uint16_t offset, uint16_t value) {
    *sim_address(segment, offset) = (uint8_t)value;
    *sim_address(segment, (uint16_t)(offset + 1)) = (uint8_t)(value >> 8);
}

void sim_put_dword(Segment segment, uint16_t offset, uint32_t value) {
    sim_put_word(segment, offset, (uint16_t)value);
    sim_put_word(segment, (uint16_t)(offset + 2), (uint16_t)(value >> 16));
}

Segment sim_allocate(uint16_t paragraphs, Segment owner) {
    Segment mcb = machine->settings.next_free;
    if ((uint32_t)mcb + 1 + paragraphs > SIM_MEMORY_TOP) return 0;
    Segment block = (Segment)(mcb + 1);
    *sim_address(mcb, 0) = 'M';
    sim_put_word(mcb, 1, owner);
    sim_put_word(mcb, MCB_SIZE, paragraphs);
    memset(sim_address(block, 0), 0, (size_t)paragraphs * PARAGRAPH);
    machine->settings.next_free = (Segment)(block + paragraphs);
    return block;
}

void sim_free(Segment block) { machine->settings.next_free = (Segment)(block - 1); }

void sim_set_block_owner(Segment block, Segment owner) {
    sim_put_word((Segment)(block - 1), 1, owner);
}

Segment sim_make_psp(uint16_t paragraphs, Segment parent, Segment environment) {
    Segment psp = sim_allocate(paragraphs, 0);
    if (!psp) return 0;
    sim_set_block_owner(psp, psp);
    *sim_address(psp, 0) = 0xCD;  // int 20h
    *sim_address(psp, 1) = 0x20;
    sim_put_word(psp, PSP_PARENT, parent);
    sim_put_word(psp, PSP_ENVIRONMENT, environment);
    return psp;
}

Segment sim_make_environment(uint16_t paragraphs, const uint8_t *contents,
                             uint16_t length, Segment owner) {
    Segment env = sim_allocate(paragraphs, owner);
    if (!env) return 0;
    uint32_t room = (uint32_t)paragraphs * PARAGRAPH;
    memcpy(sim_address(env, 0), contents, length < room ? length : room);
    return env;
}

// Conventional memory, simulated.

Segment own_psp(void) { return running_psp; }

uint8_t peek_byte(Segment segment, uint16_t offset) { return *sim_address(segment, offset); }

uint16_t peek_word(Segment segment, uint16_t offset) {
    return (uint16_t)(peek_byte(segment, offset) |
                      peek_byte(segment, (uint16_t)(offset + 1)) << 8);
}

void poke_byte(Segment segment, uint16_t offset, uint8_t value) {
    *sim_address(segment, offset) = value;
}

void copy_from_far(Segment segment, uint16_t offset, void *destination, uint16_t length) {
    uint8_t *to = (uint8_t *)destination;
    for (uint16_t i = 0; i < length; ++i) to[i] = *sim_address(segment, (uint16_t)(offset + i));
}

void copy_to_far(Segment segment, uint16_t offset, const void *source, uint16_t length) {
    const uint8_t *from = (const uint8_t *)source;
    for (uint16_t i = 0; i < length; ++i) *sim_address(segment, (uint16_t)(offset + i)) = from[i];
}

Segment allocate_block(uint16_t paragraphs) { return sim_allocate(paragraphs, running_psp); }

void free_block(Segment block) { sim_free(block); }

void copy_segment(Segment to, uint16_t at, Segment from, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) *sim_address(to, (uint16_t)(at + i)) = *sim_address(from, i);
}

// The simulated programs get their path as argv[0], like a DOS C runtime's.
const char *program_path(int argc, char **argv) { return argc > 0 ? argv[0] : ""; }

DosVersion dos_version(void) { return machine->settings.dos_version; }

uint16_t last_return_code(void) { return machine->settings.last_return_code; }

char switch_character(void) { return machine->settings.switch_char; }
