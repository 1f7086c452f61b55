// What the parts of the DOS runtime share among themselves.
//
// The contract between the compiled code and the assembly (the .S files and
// the asm statements of the .cpp files), as dos.mk's options make it:
// - Calls: -m16 code (32-bit registers in a 16-bit segment). A call between
//   C++ and assembly is calll and retl (a 4-byte return address); the
//   assembly's helpers call each other with call and ret. -mregparm=3: the
//   first three arguments in EAX, EDX and ECX, the result in EAX (a bool in
//   AL); a 16-bit argument fills the low half, and its callee reads no more.
//   -mrtd: a function pops its own stack arguments; the assembly's functions
//   take their fixed arguments in registers only, so none has any to pop.
//   The variadic ones (printf, fprintf, sprintf) take every argument on the
//   stack, 4 bytes each, and their caller pops them.
// - Registers: EAX, ECX, EDX and FS are scratch (the far accessors load FS;
//   the compiled code never uses it, nor GS). EBX, ESI, EDI, EBP and ESP are
//   kept across a call. The assembly saves and restores only BX, SI, DI and
//   BP, so it may write only those low halves: the high halves stay as they
//   came. ESP's high half is 0 from the startup on (crt0.S), since the
//   compiled code addresses the stack through ESP.
// - Segments and flags: CS = DS = ES = SS = the program's one segment on
//   every entry and return, so code that loads ES (a far string move, a DOS
//   call) sets it back to DS before it returns. DF = 0: the startup clears
//   it, string instructions count upward, and a call into foreign code (the
//   XMS driver, int 67h), which may return with it set, clears it after.
// - Function 4Bh (exec) returns with every register but CS:IP destroyed on
//   DOS 2.x: DOS_EXEC_RESTORE (dos_calls.h) loads SS, then ESP in the very
//   next instruction, which no interrupt can come before (a move into SS
//   holds interrupts off for one instruction), then DS and ES, EBP, and DF.
#ifndef ERRSTASH_DOS_RUNTIME_H
#define ERRSTASH_DOS_RUNTIME_H

#include <stdint.h>
#include <stdio.h>

#include "services/dos_services.h"

// Symbols of the linker scripts (com.ld, errstash.ld).
extern "C" char __heap_start[];
extern "C" char __program_paragraphs[];

// The functions that the assembly calls or defines, under their plain names;
// the registers each takes are the contract above.
extern "C" {
// Function 30h's answer, asked once at the start: the logic asks for the
// version on every run, and multiplex.S before every int 2Fh.
extern DosVersion running_dos;

// multiplex.S: the XMS driver's entry point as xms_driver found it. Static
// storage: xms_read calls through it while EBP is on the stack, which would
// move an operand addressed through ESP.
extern uint32_t xms_entry;

// dos_heap.S: the heap begins at __heap_start, right at the end of the
// shrunk block.
void heap_start(void);
// The heap's free top given back to DOS.
void heap_trim(void);

// dos_environment.S: argument 0, copied into the heap (services' program_path);
// empty before DOS 3.0, or when the heap is full.
const char *own_path(void);
// cold_loader.S: own_path, once the cold part is in (services'
// load_cold_code).
const char *load_own_cold_code(void);

// crt0.S calls it once the stack is set: it shrinks the block, runs main and
// ends the program.
[[noreturn]] void dos_start(void);

// dos_format.S hands a stream the bytes it has gathered; false when the
// stream cannot take them.
bool put_bytes(FILE *stream, const uint8_t *bytes, uint16_t count);

// Console output goes out at the end of each output call, so that messages
// appear in the order the program wrote them. False when the write failed.
// dos_format.S calls it at the end of every printf.
bool finish_stream_call(FILE *stream);
}

// Gives the streams their buffers and opens the standard ones.
void streams_start(void);

// Writes out what every open stream holds; 0, or -1 when a write failed.
int flush_all_streams(void);

// The program's own entry, after the runtime has set up; its result is the
// exit code.
int main(int argc, char **argv);

#endif
