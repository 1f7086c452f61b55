/* getenv in assembly, where the walk of another segment is a few string
   instructions. The calling convention is the one written out in
   dos_runtime.h. */
    .code16

    .section .text.getenv, "ax"

/* From DI in the environment block at ES: DI past the zero that ends the
   string; the carry set when there is none before 32 KiB, the most DOS
   gives a block, so that a block without its zeros cannot keep a walk
   going. */
string_end:
    movw $0x8000, %cx
    subw %di, %cx
    jbe 1f
    xorb %al, %al
    repne scasb
    je 2f
1:  stc
2:  ret

/* The value goes into one buffer, since the environment lies in another
   segment: the PSP's command tail area, 80h to FFh. The startup has copied
   the tail out of it, and the program makes no DOS call that writes the
   default disk transfer area there (find first, the FCB calls), so it costs
   the memory block nothing. The next call overwrites it, as C allows; a
   value that does not fit reads as none, since a path cut short would name
   another place. */
    .globl getenv           /* EAX name: its value, or 0 */
getenv:
    pushw %si
    pushw %di
    pushw %bx
    xchgw %ax, %bx
    movw 0x2C, %ax          /* the environment's segment in the PSP, which DS holds */
    testw %ax, %ax
    jz 6f                   /* a program loaded without one */
    movw %ax, %es
    xorw %di, %di
1:  cmpw $0x8000, %di
    jae 5f
    cmpb $0, %es:(%di)
    je 5f
    movw %bx, %si
2:  lodsb
    testb %al, %al
    jz 3f
    scasb
    je 2b
    decw %di
    jmp 4f
3:  cmpb $'=', %es:(%di)
    je 7f
4:  call string_end
    jnc 1b
5:  pushw %ds
    popw %es
6:  xorl %eax, %eax
    jmp 8f
7:  incw %di
    movw %di, %si           /* the value */
    call string_end
    jc 5b
    movw %di, %cx
    subw %si, %cx           /* its length with its zero */
    cmpw $128, %cx
    ja 5b
    pushw %ds               /* from the environment at DS:SI into ES:DI */
    pushw %es
    popw %ds
    popw %es
    movl $0x80, %eax
    movw %ax, %di
    rep movsb
    pushw %es
    popw %ds
8:  popw %bx
    popw %di
    popw %si
    retl

