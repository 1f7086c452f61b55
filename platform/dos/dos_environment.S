/* The walks of the program's own environment block, in assembly, where the
   walk of another segment is a few string instructions: own_path and
   getenv. DOS caps a block at 32 KiB; the walks stop there, so a block
   without its closing zeros cannot keep them going. The calling convention
   is the one written out in dos_runtime.h. */
    .code16

    .section .text.own_path, "ax"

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

/* DOS 3.0 and later put the program's full path after the environment's
   closing zero and a word (1); earlier versions leave argument 0 empty. The
   path is copied into the heap, out of the environment's segment; the runs
   that want it ask once. */
    .globl own_path         /* EAX the path */
own_path:
    pushw %si
    pushw %di
    cmpb $3, running_dos    /* the major version */
    jb 3f
    movw 0x2C, %ax          /* the environment's segment in the PSP, which DS holds */
    testw %ax, %ax
    jz 3f                   /* a program loaded without one */
    movw %ax, %es
    xorw %di, %di
1:  cmpb $0, %es:(%di)      /* the closing zero */
    je 2f
    call string_end
    jnc 1b
    jmp 4f
2:  addw $3, %di            /* past it and the word */
    movw %di, %si
    call string_end
    jc 4f
    movw %di, %ax
    subw %si, %ax           /* the path's length with its zero */
    pushw %es
    pushw %ds
    popw %es
    pushw %ax
    movzwl %ax, %eax
    calll malloc            /* keeps SI */
    popw %cx
    popw %fs                /* from the environment at FS:SI */
    testw %ax, %ax
    jz 3f
    movw %ax, %di
    rep movsb %fs:(%si), %es:(%di)
    jmp 5f
4:  pushw %ds
    popw %es
3:  movl $no_path, %eax
5:  popw %di
    popw %si
    retl

    .section .cold.text.getenv, "ax"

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


    .section .rodata.own_path, "a"
no_path:
    .byte 0
