// The int 21h wrappers. A wrapper that loads ES sets it back to DS before it
// returns (the contract in dos_runtime.h). The function
// numbers are loaded in the assembly: given as operands, they would cost a
// 32-bit load each.
#include "dos_calls.h"

uint16_t dos_error;

// Most functions report failure with the carry flag and an error code in AX;
// only the attributes' caller asks which error it was.
static int32_t checked(bool failed, uint16_t ax) { return failed ? -1 : ax; }

int32_t dos_open(const char *path, uint8_t access) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x3D, %%ah\n\t"
                 "int $0x21"  // 3Dh: open, AL access
                 : "=a"(ax), "=@ccc"(failed)
                 : "a"(access), "d"(path)
                 : "memory");
    return checked(failed, ax);
}

COLD int32_t dos_create(const char *path) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x3C, %%ah\n\t"
                 "int $0x21"  // 3Ch: create or truncate, CX attributes
                 : "=a"(ax), "=@ccc"(failed)
                 : "c"((uint16_t)0), "d"(path)
                 : "memory");
    return checked(failed, ax);
}

int dos_close(uint16_t handle) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x3E, %%ah\n\t"
                 "int $0x21"  // 3Eh: close
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(handle));
    return checked(failed, ax) < 0 ? -1 : 0;
}

int32_t dos_read(uint16_t handle, void *buffer, uint16_t count) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x3F, %%ah\n\t"
                 "int $0x21"  // 3Fh: read CX bytes to DS:DX
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(count), "d"(buffer)
                 : "memory");
    return checked(failed, ax);
}

int32_t dos_write(uint16_t handle, const void *buffer, uint16_t count) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x40, %%ah\n\t"
                 "int $0x21"  // 40h: write CX bytes from DS:DX
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(count), "d"(buffer)
                 : "memory");
    return checked(failed, ax);
}

int32_t dos_seek(uint16_t handle, int32_t offset, uint8_t whence) {
    uint16_t ax;
    uint16_t dx = (uint16_t)offset;
    bool failed;
    asm volatile("movb $0x42, %%ah\n\t"
                 "int $0x21"  // 42h: move the pointer by CX:DX from AL; DX:AX new
                 : "=a"(ax), "+d"(dx), "=@ccc"(failed)
                 : "a"(whence), "b"(handle),
                   "c"((uint16_t)((uint32_t)offset >> 16)));
    if (failed) return -1;
    return (int32_t)((uint32_t)dx << 16 | ax);
}

COLD int dos_delete(const char *path) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x41, %%ah\n\t"
                 "int $0x21"  // 41h: delete
                 : "=a"(ax), "=@ccc"(failed)
                 : "d"(path)
                 : "memory");
    return checked(failed, ax) < 0 ? -1 : 0;
}

COLD int32_t dos_duplicate(uint16_t handle) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x45, %%ah\n\t"
                 "int $0x21"  // 45h: a new handle for what BX refers to, in AX
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(handle));
    return checked(failed, ax);
}

COLD int dos_duplicate_to(uint16_t handle, uint16_t target) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x46, %%ah\n\t"
                 "int $0x21"  // 46h: make handle CX refer to what BX refers to
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(target));
    return checked(failed, ax) < 0 ? -1 : 0;
}

COLD int32_t dos_get_attributes(const char *path) {
    uint16_t ax;
    uint16_t cx;
    bool failed;
    asm volatile("movw $0x4300, %%ax\n\t"
                 "int $0x21"  // 43h AL=0: attributes in CX
                 : "=a"(ax), "=c"(cx), "=@ccc"(failed)
                 : "d"(path)
                 : "memory");
    if (failed) {
        dos_error = ax;
        return -1;
    }
    return cx;
}

COLD int dos_get_stamp(uint16_t handle, uint16_t *time, uint16_t *date) {
    uint16_t ax;
    uint16_t cx;
    uint16_t dx;
    bool failed;
    asm volatile("movw $0x5700, %%ax\n\t"
                 "int $0x21"  // 57h AL=0: CX time, DX date
                 : "=a"(ax), "=c"(cx), "=d"(dx), "=@ccc"(failed)
                 : "b"(handle));
    if (checked(failed, ax) < 0) return -1;
    *time = cx;
    *date = dx;
    return 0;
}

COLD int dos_set_stamp(uint16_t handle, uint16_t time, uint16_t date) {
    uint16_t ax;
    bool failed;
    asm volatile("movw $0x5701, %%ax\n\t"
                 "int $0x21"  // 57h AL=1: set CX time, DX date
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(time), "d"(date));
    return checked(failed, ax) < 0 ? -1 : 0;
}

uint16_t dos_get_version(void) {
    uint16_t ax;
    asm volatile("movw $0x3000, %%ax\n\t"
                 "int $0x21"  // 30h: AL major, AH minor; BX and CX are trashed
                 : "=a"(ax)
                 :
                 : "ebx", "ecx");
    return ax;
}

COLD uint8_t dos_read_key(void) {
    uint16_t ax;
    asm volatile("movb $0x08, %%ah\n\t"
                 "int $0x21"  // 08h: AL character, no echo
                 : "=a"(ax));
    return (uint8_t)ax;
}

COLD char dos_get_switch_char(void) {
    uint16_t ax;
    uint16_t dx = '/';
    asm volatile("movw $0x3700, %%ax\n\t"
                 "int $0x21"  // 37h AL=0: DL switch character
                 : "=a"(ax), "+d"(dx));
    return (uint8_t)ax == 0xFF ? '/' : (char)dx;
}

COLD uint8_t dos_get_drive(void) {
    uint16_t ax;
    asm volatile("movb $0x19, %%ah\n\t"
                 "int $0x21"  // 19h: AL the current drive, 0 for A:
                 : "=a"(ax));
    return (uint8_t)ax;
}

COLD int dos_get_directory(uint8_t drive, char *folder) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x47, %%ah\n\t"
                 "int $0x21"  // 47h: DL's current directory (1 for A:) to DS:SI
                 : "=a"(ax), "=@ccc"(failed)
                 : "d"((uint16_t)drive), "S"(folder)
                 : "memory");
    return checked(failed, ax) < 0 ? -1 : 0;
}

COLD int dos_set_directory(const char *path) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x3B, %%ah\n\t"
                 "int $0x21"  // 3Bh: DS:DX becomes its drive's current directory
                 : "=a"(ax), "=@ccc"(failed)
                 : "d"(path)
                 : "memory");
    return checked(failed, ax) < 0 ? -1 : 0;
}

int dos_resize_block(Segment block, uint16_t paragraphs) {
    uint16_t ax;
    bool failed;
    asm volatile("movw %w[block], %%es\n\t"
                 "movb $0x4A, %%ah\n\t"
                 "int $0x21\n\t"  // 4Ah: resize block ES to BX paragraphs
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "=&a"(ax), "=@ccc"(failed), "+b"(paragraphs)
                 : [block] "r"(block)
                 : "memory");
    return checked(failed, ax) < 0 ? -1 : 0;
}

COLD int32_t dos_allocate(uint16_t paragraphs) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x48, %%ah\n\t"
                 "int $0x21"  // 48h: allocate BX paragraphs; AX segment
                 : "=a"(ax), "=@ccc"(failed), "+b"(paragraphs));
    return checked(failed, ax);
}

COLD int dos_free(Segment block) {
    uint16_t ax;
    bool failed;
    asm volatile("movw %w[block], %%es\n\t"
                 "movb $0x49, %%ah\n\t"
                 "int $0x21\n\t"  // 49h: free block ES
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "=&a"(ax), "=@ccc"(failed)
                 : [block] "r"(block)
                 : "memory");
    return checked(failed, ax) < 0 ? -1 : 0;
}

// Where DOS_EXEC_SAVE keeps SS:SP.
static uint16_t exec_saved_ss;
static uint32_t exec_saved_esp;

COLD int dos_exec(const char *path, const void *parameter_block) {
    uint16_t ax;
    uint32_t dx = (uint32_t)(uintptr_t)path;
    uint32_t bx = (uint32_t)(uintptr_t)parameter_block;
    bool failed;
    asm volatile(DOS_EXEC_SAVE
                 "movw $0x4B00, %%ax\n\t"
                 "int $0x21\n\t"  // 4Bh AL=0: load and run DS:DX, parameters ES:BX
                 DOS_EXEC_RESTORE
                 : "=&a"(ax), "=@ccc"(failed), "+d"(dx), "+b"(bx),
                   [ss] "=m"(exec_saved_ss), [esp] "=m"(exec_saved_esp)
                 :
                 : "ecx", "esi", "edi", "memory");
    return checked(failed, ax) < 0 ? -1 : 0;
}

uint16_t dos_last_return_code(void) {
    uint16_t ax;
    asm volatile("movb $0x4D, %%ah\n\t"
                 "int $0x21"  // 4Dh: AL the last program's return code
                 : "=a"(ax));
    return ax;
}

void dos_terminate(uint8_t code) {
    asm volatile("movb $0x4C, %%ah\n\t"
                 "int $0x21"  // 4Ch: end with return code AL
                 :
                 : "a"(code));
    __builtin_unreachable();
}

// For the test programs, which hook interrupts; the program itself hooks none.
COLD uint32_t dos_get_vector(uint8_t number) {
    uint16_t offset, segment;
    asm volatile("int $0x21\n\t"  // 35h: ES:BX the vector
                 "movw %%es, %%cx\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "=b"(offset), "=c"(segment)
                 : "a"((uint16_t)(0x3500 | number))
                 : "memory");
    return (uint32_t)segment << 16 | offset;
}

COLD void dos_set_vector(uint8_t number, uint32_t vector) {
    asm volatile("pushw %%ds\n\t"
                 "movw %%cx, %%ds\n\t"
                 "int $0x21\n\t"  // 25h: DS:DX the new vector
                 "popw %%ds"
                 :
                 : "a"((uint16_t)(0x2500 | number)), "d"((uint32_t)(uint16_t)vector),
                   "c"((uint32_t)(vector >> 16))
                 : "memory");
}
