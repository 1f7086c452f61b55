// The DOS services interface: everything the program needs from DOS and from
// the machine's memory. Two implementations sit side by side: platform/dos
// (int 21h and far memory) and platform/sim (the simulated DOS of the host
// tests). The logic reaches DOS through nothing else.
#ifndef ERRSTASH_SERVICES_DOS_SERVICES_H
#define ERRSTASH_SERVICES_DOS_SERVICES_H

#include <stdint.h>

// Paragraph number of real-mode memory; a location is segment:offset.
typedef uint16_t Segment;

// As DOS function 30h reports it: low byte major, high byte minor (3.30 is 1E03h).
typedef uint16_t DosVersion;

// The time word and the date word of a file, as function 57h keeps them.
struct DosFileStamp {
    uint16_t time;
    uint16_t date;
};

// Conventional memory, 16-bit segment and offset.
Segment own_psp(void);
uint8_t peek_byte(Segment segment, uint16_t offset);
uint16_t peek_word(Segment segment, uint16_t offset);
void poke_byte(Segment segment, uint16_t offset, uint8_t value);
// Bulk copies between conventional memory and the program's own.
void copy_from_far(Segment segment, uint16_t offset, void *destination, uint16_t length);
void copy_to_far(Segment segment, uint16_t offset, const void *source, uint16_t length);

// XMS, through the driver's far entry point. The program only ever reads
// extended memory: there is no call here that writes it.
// Int 2Fh AX=4300h, then AX=4310h, as multiplex makes the call: the entry
// point (segment in the high word), kept for xms_read; 0 when no driver is
// installed. C linkage: on DOS it is assembly (platform/dos/multiplex.S).
extern "C" uint32_t xms_driver(void);
// Function 0Bh (move) through the entry point xms_driver found: `length`
// bytes, an even number, from `offset` in the block `handle` into
// `destination`. 1 on success; 0 when the driver refused.
int xms_read(uint16_t handle, uint32_t offset, void *destination, uint16_t length);

// EMS (LIM 4.0), through int 67h; read-only as XMS is: no call here maps a
// page or writes expanded memory.
// Nonzero when a driver is installed: the standard check, int 67h's vector
// leading to a segment whose device header names "EMMXXXX0" at 0Ah.
int ems_driver(void);
// Function 5700h (move memory region), which leaves the page mapping as it
// was: `length` bytes from `offset` in the memory of `handle` (logical page
// offset >> 14, offset & 3FFFh within it) into `destination`. 1 on success;
// 0 when the driver refused. Only after ems_driver found one.
int ems_read(uint16_t handle, uint32_t offset, void *destination, uint16_t length);

// The multiplex interrupt, int 2Fh, with the registers its handlers take
// and answer in. Before DOS 3 its vector may lead nowhere, so the call is
// not made there and the registers come back as they went, which every
// question asked here reads as "nobody answered". A handler may leave the
// direction flag set; the call clears it again.
// AX and BX go in; the answer is AX, and the other registers in `answer`.
struct MultiplexAnswer {
    uint16_t bx, cx, dx, es;
};
// C linkage, as for xms_driver.
extern "C" uint16_t multiplex(uint16_t ax, uint16_t bx, MultiplexAnswer *answer);

// Argument 0, the path the program was started from, for the runs that use
// it (the usage text, the clear, learning). DOS keeps it behind the
// environment's strings, so the DOS startup leaves argv[0] empty rather than
// walk them on every run, and this looks it up.
const char *program_path(int argc, char **argv);

// Code that a normal run never runs, and the constants only that code reads:
// the learning run, the scan and filter of its copies, the self upgrade and
// the clear. The DOS build leaves them out of the part of ERRSTASH.COM that
// DOS loads (platform/dos/errstash.ld), so a run reads them in from its own
// file, load_cold_code, before it calls a COLD_ENTRY function; COLD code is
// called from cold code alone. Every other build (the host's, the other DOS
// programs') loads them with the rest.
#define COLD_ENTRY __attribute__((section(".cold.entry"), noinline))
#define COLD __attribute__((section(".cold.text")))
#define COLD_DATA __attribute__((section(".cold.rodata")))

// Static storage that the DOS startup does not clear (the linker scripts'
// .noinit), for a record or buffer whose every byte is written before it is
// read: the DOS build's code reaches a field of it as an absolute word,
// where one on the stack takes an address through ESP, and clearing it
// would cost every run a cycle a byte. Other builds keep it with their
// other static data.
#define NOT_CLEARED __attribute__((section(".noinit")))

// Brings the cold code in from the program's own file, and gives its path:
// argument 0, as program_path gives it, which the runs that need the cold
// code use too. When that file cannot be read as it was built (renamed or
// moved since the start, cut short, unreadable, or no path before DOS 3.0),
// it says so on standard error and ends the program with exit code 1,
// before anything was written.
const char *load_cold_code(int argc, char **argv);

// Function 30h.
DosVersion dos_version(void);

// Function 08h: one character from standard input without echo; 0 for the
// first half of an extended key.
int read_key_no_echo(void);

// Function 57h on an open handle (fileno of a stream): AL=0 reads, AL=1
// writes. Both return 1 on success, 0 on failure.
int get_file_stamp(int handle, DosFileStamp *stamp);
int set_file_stamp(int handle, const DosFileStamp *stamp);

// Function 43h, AL=0. Returns 0 and the attributes when the name exists,
// otherwise the DOS error code (2 file not found, 3 path not found, ...).
int file_attributes(const char *path, uint16_t *attributes);

// DOS keeps one current directory for each drive, the same for every
// program, and one current drive. Function 19h: the current drive, 0 for A:.
int current_drive(void);
// Function 47h: the current directory of `drive` (1 for A:, 0 for the
// current drive) into `folder`, 64 bytes: no drive, no leading backslash,
// "" for the root. 0, or -1 when there is no such drive.
int drive_directory(int drive, char *folder);
// Function 3Bh: `path` becomes the current directory of its drive; the
// current drive stays. 0, or -1 when there is no such folder.
int change_directory(const char *path);

// Function 37h, AL=0: the switch character, normally '/'.
char switch_character(void);

// Function 4Dh: the return code of the program that ended last in AL, how it
// ended in AH. Real DOS hands it out once, to the interpreter that ran the
// program; DOSBox keeps answering it.
uint16_t last_return_code(void);

// Blocks of conventional memory, for the environment of a program to run.
// Function 48h: a block of `paragraphs`, 0 when DOS has none that large; 49h
// gives it back.
Segment allocate_block(uint16_t paragraphs);
void free_block(Segment block);
// The first `length` bytes of segment `from` to segment `to` from offset `at`.
void copy_segment(Segment to, uint16_t at, Segment from, uint16_t length);

// Function 4Bh, AL=0: runs the program at `path` with the environment in the
// block `environment` (the strings, the closing zero, the word 1 and the
// program's path), which DOS copies for it, and the command tail
// `command_tail` (length byte, text, carriage return). Returns 0 once the
// program has ended, -1 when it could not be run.
int exec_program(const char *path, Segment environment, const uint8_t *command_tail);

// Standard output onto NUL: function 45h copies handle 1, 3Dh opens NUL and
// 46h forces it onto handle 1 (NUL's own handle is closed at once, so that
// the programs started meanwhile inherit one handle less). The copy's handle,
// or -1 when output stays where it was. What the program's stream holds must
// be flushed first.
int output_to_nul(void);
// Function 46h forces the copy back onto handle 1 and 3Eh closes it; nothing
// for -1. 0, or -1 when 46h failed and standard output stays on NUL.
int restore_output(int saved);

#endif
