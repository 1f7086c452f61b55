// The simulated command interpreter (COMMAND.COM /C text), as exec_program
// starts it for run_command, and the layout both kinds of interpreter share.
#ifndef ERRSTASH_PLATFORM_SIM_INTERPRETER_H
#define ERRSTASH_PLATFORM_SIM_INTERPRETER_H

#include <stdint.h>

#include "services/dos_services.h"

enum { SIM_INTERPRETER_PARAGRAPHS = 0x1000 };  // its block covers its whole segment

// A self-parented interpreter PSP in a fresh 64 KiB block, its environment
// block of `env_paragraphs` holding `env_length` bytes of `env`. Returns the
// PSP, or 0 when memory is short (nothing left allocated). Free it with
// sim_free on its environment block.
Segment sim_make_interpreter(const uint8_t *env, uint16_t env_length, uint16_t env_paragraphs);

// How settings.shell_swap lays interpreters out (sim_swap.cpp): the size of
// an interpreter's PSP block; the segment its bytes (errorlevel, noise) lie
// from, the PSP's own or its image's; the bytes of its image that hold data
// rather than a resident part's code (from `first` to `end`); the image and
// its XMS block made for a new interpreter (false when memory is short) and
// freed after it; and, when it swaps, its image put into XMS and cleared
// while a program runs, then brought back.
// A FreeCOM-like interpreter's exec runs in its resident part, at
// SIM_RESIDENT_EXEC (SIM_EXEC_BYTES: the int 21h and the 16 bytes a
// fingerprint reads), as FreeCOM's does, beside its termination hook and,
// unless the settings name another build's, its record at
// SIM_RESIDENT_ENTRY; a SvarCOM-like primary's in its resident module, at
// SIM_RMOD_EXEC.
enum {
    SIM_RESIDENT_EXEC = 0x0800,
    SIM_EXEC_BYTES = 18,
    SIM_RESIDENT_HOOK = 0x07E0,
    SIM_RESIDENT_ENTRY = 0x0825,
    SIM_IMAGE_PARAGRAPHS = 0x1000,  // unless the settings name another build's
    SIM_LOADER_EXEC = 0x0400,
    SIM_RMOD_EXEC = 0x0300
};
uint16_t sim_interpreter_paragraphs(void);
Segment sim_image_segment(Segment interpreter);
void sim_image_data(uint16_t *first, uint32_t *end);
bool sim_make_image(Segment interpreter);
void sim_release_image(Segment interpreter);
void sim_swap_out(Segment interpreter);
void sim_swap_in(Segment interpreter);

// The data bytes of the interpreter's image (100h to FFFFh of its segment,
// unless it is smaller or starts with a resident part) from the noise seed
// and the command number (seed 0: zeros); the PSP itself stays as it is.
void sim_fill_noise(Segment interpreter, uint32_t seed, uint32_t command);

// Where `interpreter` (its PSP) keeps its errorlevel: the machine's
// errorlevel offset, or comspec_offset for any interpreter but the primary
// when that is set; SIM_NO_OFFSET: nowhere.
int32_t sim_errorlevel_offset(Segment interpreter);

// The errorlevel as the interpreter keeps it: the byte at its errorlevel
// offset, and the decoy byte while `command` is one of the first
// decoy_commands commands.
void sim_store_errorlevel(Segment interpreter, uint32_t command, uint8_t level);

// The interpreter's side of starting `program`: its exec code in its segment
// and, as DOS keeps it, the return address of that exec in the program's
// termination address (PSP:0Ah); under a SvarCOM-like primary before 2024.1
// the program's parent word too, the shell that started it. The code
// depends on the machine's errorlevel offset, except a swapping
// interpreter's (sim_exec_return.cpp).
void sim_lay_exec_return(Segment interpreter, Segment program);

// The stub byte (when the machine has one): `previous_code` while the next
// stage of a pipe runs, -1 for the stub's constant.
void sim_set_stub(Segment interpreter, int previous_code);

// Runs one command line in the interpreter: a line naming a batch file runs
// its lines (platform/sim/sim_batch.h); "|" pipes through a temporary
// file in the root, "<" ">" ">>" "2>" redirect, each program's exit code
// becomes the errorlevel. A command's name is found as DOS completes a
// path (sim_launcher.h), or under the machine's fcb_names as MS-DOS 2.0
// finds it (no folder). Unknown programs: "Bad command or file name"; a
// line it cannot read runs nothing: "Syntax error". `c_line`: the line
// given after /C. Under the machine's quote_rule QUOTES_KEEP_NOTHING it
// plays SvarCOM: the line read so (command_stages.h), and a /C line's pipe
// runs its first program alone, whose output stays in a file named as DOS
// function 5Ah names one, in the folder TEMP names or the root.
void sim_interpret(Segment interpreter, uint32_t command, const char *text, bool c_line);

#endif
