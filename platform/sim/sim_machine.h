// The simulated DOS machine: a 1 MiB memory image with a few settings in
// front of it. In a test process it lives in private memory; for whole runs
// it lives in a file that every simulated program maps shared, so that each
// program can run as its own host process (exit, streams and exit codes stay
// real) and still see one memory.
#ifndef ERRSTASH_PLATFORM_SIM_MACHINE_H
#define ERRSTASH_PLATFORM_SIM_MACHINE_H

#include <stdint.h>

#include "services/dos_services.h"

enum {
    SIM_MEMORY_BYTES = 0x100000,
    SIM_FIRST_SEGMENT = 0x0100,  // below: the interrupt table and DOS itself
    SIM_MEMORY_TOP = 0xA000,     // end of conventional memory
    SIM_NO_OFFSET = -1,
    SIM_OUTPUT_LOG = 1200,  // more than the longest learning run starts
    SIM_DRIVES = 26,
    SIM_FOLDER_BYTES = 64   // a current directory as function 47h gives it, with its zero
};

struct SimSettings {
    char magic[8];                 // "DOSSIM1"
    DosVersion dos_version;
    char switch_char;
    uint8_t reserved;
    int32_t errorlevel_offset;     // in every simulated interpreter; SIM_NO_OFFSET: none
    uint32_t noise_seed;           // bytes of an interpreter's segment; 0: zeros
    uint16_t decoy_offset;         // a byte that mirrors the errorlevel...
    uint16_t decoy_commands;       // ...during the first this many commands
    uint32_t commands_run;         // command lines the simulated interpreter ran
    Segment next_free;             // first paragraph of free memory (an MCB)
    uint16_t last_return_code;     // what function 4Dh answers
    // A resident stub's byte, as an interpreter that swaps itself out keeps
    // one (0: none): the exit code of a pipe's stage while the next stage
    // runs, stub_constant at every other time.
    uint16_t stub_offset;
    uint8_t stub_constant;
    uint8_t last_command_tail[128];  // the whole area exec_program was handed last
    uint8_t xms_installed;         // an XMS driver answers int 2Fh
    uint8_t shell_swap;            // SimShellSwap: how interpreters keep their bytes
    uint16_t xms_handles;          // XMS handles 1 to this are allocated
    uint32_t xms_reads;            // moves through the driver (xms_read)
    // What the standard output of each program the simulated DOS started
    // named, one letter a program in the order they started (the first
    // SIM_OUTPUT_LOG of them): N NUL, F a file of the sandbox (a pipe's or a
    // redirection's), C anything else (the console, dossim's own output).
    uint32_t programs_started;
    char outputs[SIM_OUTPUT_LOG];
    uint8_t ems_installed;         // an EMS driver answers int 67h
    uint8_t four_dos;              // SimFourDos: a 4DOS-like primary interpreter
    uint16_t ems_handles;          // EMS handles 1 to this are allocated
    uint32_t ems_reads;            // moves through the driver (ems_read)
    // The page frame's four pages as the last mapping left them (handle in
    // the high byte, logical page in the low); only a program that maps
    // pages changes them, and the interface has no call that does.
    uint16_t ems_mapping[4];
    // What answers int 2Fh AX=D44Dh (sim_four_dos.cpp): nothing while
    // four_dos_psp is 0; else BH=0 gives AX=44DDh, BX four_dos_version, CX
    // four_dos_psp, DL four_dos_shell_number, and BH=1 ES:BX
    // four_dos_info (AX=44DDh unless four_dos_info is 0).
    Segment four_dos_psp;
    uint16_t four_dos_version;
    uint8_t four_dos_shell_number;
    uint32_t four_dos_info;
    uint32_t four_dos_queries;     // int 2Fh AX=D44Dh calls, both kinds
    // A driver that refuses every move once it has made this many (0: none
    // refused), XMS and EMS alike.
    uint32_t moves_before_refusal;
    // What tells FreeCOM-like builds of one exec code apart, as it does the
    // real ones: the offset D of the XMS entry point in the resident part
    // (0: 0825h, as 0.86's) and the image's size in paragraphs (0: 1000h).
    uint16_t swap_entry;
    uint16_t swap_image_paragraphs;
    // Function 46h refuses to put standard output back (restore_output),
    // which then stays on NUL.
    uint8_t output_restore_refused;
    // A primary laid out as SvarCOM's resident module (sim_svarcom.h); 0: none.
    Segment svarcom_psp;
    // Before 2024.1, the shell that started that SvarCOM, which its programs
    // name as their parent (0 from 2024.1 on); where it keeps COMSPECPTR.
    Segment svarcom_started_by;
    uint16_t svarcom_pointer_at;
    // How every simulated interpreter reads its lines (a QuoteRule):
    // QUOTES_KEEP_NOTHING plays SvarCOM (sim_interpreter.h).
    uint8_t quote_rule;
    // With comspec_offset_set, the interpreters exec_program starts (those
    // COMSPEC names) keep their errorlevel at comspec_offset, another build
    // than the primary, whose PSP is `primary` (sim_errorlevel_offset).
    uint8_t comspec_offset_set;
    int32_t comspec_offset;
    Segment primary;
    // What becomes of the file of the next program started once its image is
    // copied (a SimProgramFile), as if it were renamed or cut short while it
    // runs; then the setting goes back to SIM_PROGRAM_KEPT.
    uint8_t program_file;
    // The plain interpreters' exec code jumps far into their own segment
    // right after its int 21h, as OpenDOS 7.01's does: a word there that
    // moves with the load address (sim_exec_return.cpp).
    uint8_t far_jump_exec;
    // The current drive (0 for A:, C: when fresh) and the current directory
    // of each drive, as function 47h gives it: no drive, no leading
    // backslash, "" for the root. Which drives exist: sim_files.h.
    uint8_t current_drive;
    char directories[SIM_DRIVES][SIM_FOLDER_BYTES];
    // Function 43h answers a name in a folder that does not exist with 2
    // (file not found), as DOSBox 0.74 does, instead of DOS's 3.
    uint8_t missing_folder_as_file;
    // Every simulated interpreter reads a command's name into an FCB, as
    // MS-DOS 2.0's COMMAND.COM does: a drive and a name, no folder. A
    // program or batch file named with a folder is a bad command.
    uint8_t fcb_names;
};

// SimSettings.program_file: the file kept, renamed to the same name with
// the extension .OLD, or one byte shorter.
enum SimProgramFile { SIM_PROGRAM_KEPT = 0, SIM_PROGRAM_MOVED = 1, SIM_PROGRAM_CUT = 2 };

// How simulated interpreters keep their bytes: in their PSP's block, or as
// FreeCOM's XMS-swap build does, a small resident part at the PSP and the
// whole image in a block of its own, which lies only in XMS while a program
// runs (SWAPPED) or stays live (NOT_SWAPPED, as for CALL /N); or, as that
// build does without an XMS driver, the whole image at the PSP, the resident
// part its start (NEVER_SWAPPED).
enum SimShellSwap { SIM_NO_SWAP = 0, SIM_SWAPPED = 1, SIM_NOT_SWAPPED = 2, SIM_NEVER_SWAPPED = 3 };

enum {
    SIM_XMS_HANDLES = 4,
    SIM_XMS_BLOCK_BYTES = 0x48000,  // room for 4DOS 8.00's swap of a first shell (43C00h)
    SIM_XMS_ENTRY = 0xC8000017u  // what int 2Fh AX=4310h answers, C800h:0017h
};

// The XMS blocks, allocated as a stack like conventional memory.
struct SimXms {
    uint32_t bytes[SIM_XMS_HANDLES + 1];  // each handle's size; [0] unused
    uint8_t blocks[SIM_XMS_HANDLES][SIM_XMS_BLOCK_BYTES];
};

enum {
    SIM_EMS_HANDLES = 4,
    SIM_EMS_PAGE_BYTES = 0x4000,
    SIM_EMS_PAGES = 18  // at most, for each handle: 4DOS 8.00's first shell takes 17
};

// The EMS handles' memory, allocated as a stack too; each handle holds whole
// 16 KiB logical pages.
struct SimEms {
    uint16_t pages[SIM_EMS_HANDLES + 1];  // each handle's count; [0] unused
    uint8_t memory[SIM_EMS_HANDLES][SIM_EMS_PAGES * SIM_EMS_PAGE_BYTES];
};

// Where the simulated 4DOS keeps its transient part (sim_four_dos.cpp):
// `where` a SimFourDos, the EMS or XMS handle, its block in conventional
// memory, the errorlevel word's place from the image's start, and with
// swapping turned off its place in the stale XMS copy.
struct SimFourDosShell {
    uint8_t where;
    uint8_t damage;  // a SimFourDosDamage
    Segment psp, loader, transient;
    uint16_t handle;
    uint32_t image_bytes, word, stale_word;
};

struct SimMachine {
    SimSettings settings;
    uint8_t memory[SIM_MEMORY_BYTES];
    SimXms xms;
    SimEms ems;
    SimFourDosShell four_dos;
};

// A fresh machine in private memory (DOS 5.0, switch '/', nothing allocated).
void sim_attach_private(void);
// Creates the machine file at `path` (fresh, as above) or maps an existing one.
bool sim_create_machine_file(const char *path);
bool sim_attach_machine_file(const char *path);
// The machine file attached last (empty for a private machine); programs the
// simulated DOS starts are handed this path.
const char *sim_machine_file(void);
SimMachine *sim_machine(void);

// The running program's PSP.
void sim_set_own_psp(Segment psp);

// Memory blocks, each behind a memory control block. Allocation is a stack:
// freeing a block frees everything allocated after it.
Segment sim_allocate(uint16_t paragraphs, Segment owner);
void sim_free(Segment block);
void sim_set_block_owner(Segment block, Segment owner);

// A PSP of `paragraphs` with its parent and environment words set.
Segment sim_make_psp(uint16_t paragraphs, Segment parent, Segment environment);
// An environment block of `paragraphs` holding `length` bytes of contents
// (the rest zeros), owned by `owner`.
Segment sim_make_environment(uint16_t paragraphs, const uint8_t *contents,
                             uint16_t length, Segment owner);

uint8_t *sim_address(Segment segment, uint16_t offset);

// A little-endian word or double word into the memory image, each byte
// through sim_address (so an offset of FFFFh wraps inside the segment): how
// the simulated DOS and the tests lay out the fields of its structures.
void sim_put_word(Segment segment, uint16_t offset, uint16_t value);
// The same into any of the machine's bytes (an EMS or XMS block's, say).
void sim_put_word_at(uint8_t *at, uint16_t value);
void sim_put_dword(Segment segment, uint16_t offset, uint32_t value);

// XMS blocks: a handle (0 when none is left), its bytes, and freeing it with
// every handle allocated after it.
uint16_t sim_xms_allocate(uint32_t bytes);
uint8_t *sim_xms_block(uint16_t handle);
void sim_xms_free(uint16_t handle);

// EMS handles the same way: a handle of `pages` logical pages (0 when none
// is left), its memory, and freeing it with every handle allocated after it.
uint16_t sim_ems_allocate(uint16_t pages);
uint8_t *sim_ems_memory(uint16_t handle);
void sim_ems_free(uint16_t handle);

// Whether the drivers refuse the move being made now (moves_before_refusal).
bool sim_driver_refuses(void);

#endif
