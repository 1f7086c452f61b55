// The DOS services of services/dos_services.h on real DOS (the XMS, EMS and
// multiplex calls have files of their own).
#include <stdint.h>

#include "dos_calls.h"
#include "dos_runtime.h"
#include "services/dos_services.h"

// A .COM has one segment: CS, DS, ES and SS all hold its PSP.
Segment own_psp(void) {
    Segment segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// The segment goes into FS, the scratch segment register (dos_runtime.h).
// Most offsets are constants (a PSP's or a control block's field), which the
// instruction takes as its 16-bit address; any other goes into BX, so that
// the access takes 16-bit addressing (no 67h prefix). Their asm is
// "inline", counted as one instruction by the inliner: the constant forms
// are a few bytes, smaller than a call, and the two forms of each would
// otherwise keep it out of line.
uint8_t peek_byte(Segment segment, uint16_t offset) {
    uint8_t value;
    if (__builtin_constant_p(offset)) {
        asm inline volatile("movw %w1, %%fs\n\t"
                            "movb %%fs:%c2, %0"
                            : "=q"(value)
                            : "r"(segment), "i"(offset)
                            : "memory");
        return value;
    }
    asm inline volatile("movw %w1, %%fs\n\t"
                        "movb %%fs:(%2), %0"
                        : "=q"(value)
                        : "r"(segment), "b"(offset)
                        : "memory");
    return value;
}

// A word at offset FFFFh would cross the segment's end, which faults in real
// mode on a 386: any offset but a constant other than that takes two byte
// reads, the 16-bit increment wrapping as the byte accesses do.
uint16_t peek_word(Segment segment, uint16_t offset) {
    uint16_t value;
    if (__builtin_constant_p(offset) && offset != 0xFFFF) {
        asm inline volatile("movw %w1, %%fs\n\t"
                            "movw %%fs:%c2, %0"
                            : "=r"(value)
                            : "r"(segment), "i"(offset)
                            : "memory");
        return value;
    }
    asm inline volatile("movw %w2, %%fs\n\t"
                        "movb %%fs:(%1), %%al\n\t"
                        "incw %1\n\t"
                        "movb %%fs:(%1), %%ah"
                        : "=a"(value), "+b"(offset)
                        : "r"(segment)
                        : "memory");
    return value;
}

void poke_byte(Segment segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movb %b2, %%fs:(%1)"
                 :
                 : "r"(segment), "b"(offset), "q"(value)
                 : "memory");
}

// 16-bit SI, DI and CX: an offset running past FFFFh wraps inside the
// segment, as a real-mode pointer does, instead of faulting. The near
// pointer goes in as a pointer, so that the compiler knows the bytes behind
// it are written or read. A constant offset and length are loaded as the
// 16-bit words they are, which the compiler would load as 32 bits.
void copy_from_far(Segment segment, uint16_t offset, void *destination, uint16_t length) {
    if (__builtin_constant_p(offset) && __builtin_constant_p(length)) {
        asm inline volatile("movw %w1, %%fs\n\t"
                            "movw %2, %%si\n\t"
                            "movw %3, %%cx\n\t"
                            "rep movsb %%fs:(%%si), %%es:(%%di)"
                            : "+D"(destination)
                            : "r"(segment), "i"(offset), "i"(length)
                            : "esi", "ecx", "memory");
        return;
    }
    asm inline volatile("movw %w3, %%fs\n\t"
                        "rep movsb %%fs:(%%si), %%es:(%%di)"
                        : "+S"(offset), "+D"(destination), "+c"(length)
                        : "r"(segment)
                        : "memory");
}

void copy_to_far(Segment segment, uint16_t offset, const void *source, uint16_t length) {
    asm volatile("movw %w3, %%es\n\t"
                 "rep movsb (%%si), %%es:(%%di)\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "+S"(source), "+D"(offset), "+c"(length)
                 : "r"(segment)
                 : "memory");
}

DosVersion dos_version(void) { return running_dos; }

COLD int read_key_no_echo(void) { return dos_read_key(); }

COLD int get_file_stamp(int handle, DosFileStamp *stamp) {
    return dos_get_stamp((uint16_t)handle, &stamp->time, &stamp->date) == 0 ? 1 : 0;
}

COLD int set_file_stamp(int handle, const DosFileStamp *stamp) {
    return dos_set_stamp((uint16_t)handle, stamp->time, stamp->date) == 0 ? 1 : 0;
}

COLD int file_attributes(const char *path, uint16_t *attributes) {
    int32_t result = dos_get_attributes(path);
    if (result < 0) return dos_error;
    *attributes = (uint16_t)result;
    return 0;
}

COLD char switch_character(void) { return dos_get_switch_char(); }

COLD int current_drive(void) { return dos_get_drive(); }  // 19h

COLD int drive_directory(int drive, char *folder) { return dos_get_directory((uint8_t)drive, folder); }  // 47h

COLD int change_directory(const char *path) { return dos_set_directory(path); }  // 3Bh

// When DOS has no handle left for the copy or for NUL, the command lines run
// with standard output where it is: their noise then shows, but the learning
// itself does not depend on it.
COLD int output_to_nul(void) {
    int32_t saved = dos_duplicate(1);
    if (saved < 0) return -1;
    int32_t nul = dos_open("NUL", DOS_OPEN_WRITE);
    if (nul < 0) {
        dos_close((uint16_t)saved);
        return -1;
    }
    // Between two open handles 46h cannot fail: it takes no new slot.
    dos_duplicate_to((uint16_t)nul, 1);
    dos_close((uint16_t)nul);
    return (int)saved;
}

COLD int restore_output(int saved) {
    if (saved < 0) return 0;
    int restored = dos_duplicate_to((uint16_t)saved, 1);
    dos_close((uint16_t)saved);
    return restored;
}

// The parameter block of function 4Bh AL=0.
struct ExecParameters {
    Segment environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
};

// Drive 0 (current), a blank name: the interpreter parses its own arguments.
COLD_DATA static const uint8_t blank_fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// What the heap has freed goes back first, so that the block, and a program
// run after it, have that memory.
COLD Segment allocate_block(uint16_t paragraphs) {
    heap_trim();
    int32_t block = dos_allocate(paragraphs);
    return block < 0 ? 0 : (Segment)block;
}

COLD void free_block(Segment block) { dos_free(block); }

// From offset 0 to offset 0, so SI and DI start at 0.
COLD void copy_segment(Segment to, uint16_t at, Segment from, uint16_t length) {
    uint16_t source = 0, destination = at;
    asm volatile("movw %w3, %%fs\n\t"
                 "movw %w4, %%es\n\t"
                 "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "+S"(source), "+D"(destination), "+c"(length)
                 : "r"(from), "r"(to)
                 : "memory");
}

COLD static int exec_in_block(DosExecCall exec, const char *path, Segment environment,
                         const uint8_t *command_tail) {
    Segment own = own_psp();
    ExecParameters parameters = {environment,
                                 (uint16_t)(uintptr_t)command_tail, own,
                                 (uint16_t)(uintptr_t)blank_fcb, own,
                                 (uint16_t)(uintptr_t)blank_fcb, own};
    return exec(path, &parameters);
}

// The environment must start on a paragraph: it gets a DOS block of its own,
// freed once the program has ended.
COLD int exec_program_through(DosExecCall exec, const char *path, const uint8_t *environment,
                         uint16_t environment_length, const uint8_t *command_tail) {
    uint16_t paragraphs = (uint16_t)((environment_length + 15u) >> 4);
    Segment block = allocate_block(paragraphs ? paragraphs : 1);
    if (!block) return -1;
    copy_to_far(block, 0, environment, environment_length);
    int result = exec_in_block(exec, path, block, command_tail);
    free_block(block);
    return result;
}

// Flattened, so that the program's own exec costs no call through a pointer.
COLD __attribute__((flatten)) int exec_program(const char *path, Segment environment,
                                          const uint8_t *command_tail) {
    return exec_in_block(dos_exec, path, environment, command_tail);
}
