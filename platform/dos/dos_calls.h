// The DOS functions the runtime and the services call from C++, one small
// wrapper each in dos_calls.cpp. The assembly makes its own: the heap's
// resize (4Ah, dos_heap.S) and the startup's message and exit when the CPU
// or the memory will not do (09h and 4Ch, crt0.S). Pointers are near: DS,
// ES and SS all hold the program's segment. Calls that can fail return -1
// for a set carry flag; dos_get_attributes also leaves the DOS error code in
// dos_error.
#ifndef ERRSTASH_DOS_CALLS_H
#define ERRSTASH_DOS_CALLS_H

#include <stdint.h>

#include "services/dos_services.h"

extern uint16_t dos_error;  // set by dos_get_attributes when it fails

enum { DOS_OPEN_READ = 0, DOS_OPEN_WRITE = 1, DOS_OPEN_READ_WRITE = 2 };

int32_t dos_open(const char *path, uint8_t access);     // 3Dh: handle
int32_t dos_create(const char *path);                   // 3Ch: handle
int dos_close(uint16_t handle);                         // 3Eh
int32_t dos_read(uint16_t handle, void *buffer, uint16_t count);         // 3Fh
int32_t dos_write(uint16_t handle, const void *buffer, uint16_t count);  // 40h
int32_t dos_seek(uint16_t handle, int32_t offset, uint8_t whence);       // 42h
int dos_delete(const char *path);                       // 41h
int32_t dos_duplicate(uint16_t handle);                 // 45h: a new handle
int dos_duplicate_to(uint16_t handle, uint16_t target); // 46h: target := handle
int32_t dos_get_attributes(const char *path);           // 43h AL=0
int dos_get_stamp(uint16_t handle, uint16_t *time, uint16_t *date);  // 57h AL=0
int dos_set_stamp(uint16_t handle, uint16_t time, uint16_t date);    // 57h AL=1
uint16_t dos_get_version(void);                         // 30h
uint8_t dos_read_key(void);                             // 08h
char dos_get_switch_char(void);                         // 37h AL=0
uint8_t dos_get_drive(void);                            // 19h: 0 for A:
int dos_get_directory(uint8_t drive, char *folder);     // 47h: drive 1 for A:
int dos_set_directory(const char *path);                // 3Bh
int dos_resize_block(Segment block, uint16_t paragraphs);  // 4Ah
int32_t dos_allocate(uint16_t paragraphs);              // 48h: segment
int dos_free(Segment block);                            // 49h
int dos_exec(const char *path, const void *parameter_block);  // 4Bh AL=0
uint16_t dos_last_return_code(void);                    // 4Dh: AL code, AH how
uint32_t dos_get_vector(uint8_t number);                // 35h: segment in the high word
void dos_set_vector(uint8_t number, uint32_t vector);   // 25h
[[noreturn]] void dos_terminate(uint8_t code);           // 4Ch

// What goes around the int 21h of a 4Bh call, as assembly text: DOS 2.x
// returns from it with every register but CS:IP destroyed, so SS:SP waits in
// a word [ss] and a dword [esp] reached through CS (the program's one
// segment), and the segment registers come back from the saved SS.
#define DOS_EXEC_SAVE                 \
    "pushl %%ebp\n\t"                 \
    "movw %%ss, %%cs:%[ss]\n\t"       \
    "movl %%esp, %%cs:%[esp]\n\t"
#define DOS_EXEC_RESTORE              \
    "movw %%cs:%[ss], %%ss\n\t"       \
    "movl %%cs:%[esp], %%esp\n\t"     \
    "movw %%cs:%[ss], %%ds\n\t"       \
    "movw %%cs:%[ss], %%es\n\t"       \
    "popl %%ebp\n\t"                  \
    "cld"

// exec_program of the DOS services with the environment given as bytes, copied
// into a block of its own, and another call in place of dos_exec (TESTSH
// marks the code its exec returns to).
typedef int (*DosExecCall)(const char *path, const void *parameter_block);
int exec_program_through(DosExecCall exec, const char *path, const uint8_t *environment,
                         uint16_t environment_length, const uint8_t *command_tail);

#endif
