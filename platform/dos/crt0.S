/* Entry of a .COM: DOS jumps to 100h with CS = DS = ES = SS = the PSP, as
   it does for ERRSTASH.COM, whose EXE header (errstash.ld) says so, its SP
   past the load image. Only 8086 instructions run until the CPU is known to
   be a 386 or later, since the compiled code needs one. What this sets up
   (ESP's high half, DF, the stack) is the contract written out in
   dos_runtime.h. */
    .code16
    .section .startup, "ax"
    .globl _start
_start:
    /* FLAGS bits 12-15: an 8086 keeps them set, a 286 in real mode keeps
       them clear; a 386 lets them be changed either way. */
    pushf
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je .Lold_cpu
    movw %cx, %ax
    orw $0xF000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    testw $0xF000, %ax
    jz .Lold_cpu
    pushw %cx
    popf

    /* The CPU test has passed: from here to startup_386_end the code may
       use the 386 (check_build.py reads both symbols from the link map). */
    .globl startup_386
startup_386:
    /* DOS sets SP only; a 32-bit address above FFFFh would fault. */
    movzwl %sp, %esp

    /* The block must hold .bss and the stack (and ERRSTASH.COM's cold
       part below them) before either is touched (PSP word 2: the first
       paragraph after the block). */
    movw %cs, %ax
    movw %ds:2, %bx
    subw %ax, %bx
    cmpw $__program_paragraphs, %bx
    jb .Lno_memory

    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    /* Into the part of the block the program keeps; dos_start shrinks the
       block to it and never returns. */
    movl $__stack_top, %esp
    calll dos_start
    .globl startup_386_end
startup_386_end:

.Lno_memory:
    movw $no_memory_message, %dx
    jmp .Lfail
.Lold_cpu:
    movw $old_cpu_message, %dx
.Lfail:
    movb $0x09, %ah          /* 09h: print the $-ended text at DS:DX */
    int $0x21
    movw $0x4C01, %ax        /* 4Ch: end with return code 1 */
    int $0x21

    .section .rodata
old_cpu_message:
    .ascii "This program needs a 386 or later CPU.\r\n$"
no_memory_message:
    .ascii "Not enough memory.\r\n$"
