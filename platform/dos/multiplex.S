/* The multiplex interrupt of services/dos_services.h, in assembly, where
   handing registers to int 2Fh and back costs a few moves. A handler may
   change any register and leave the direction flag set: EBP is kept whole,
   ES put back to DS and DF cleared, as the compiled code expects. Before
   DOS 3 the vector may lead nowhere: no call is made, and the answer is BX
   as it went, zeros in CX and DX, and ES as it was. The calling convention
   is the one written out in dos_runtime.h. */
    .code16
    .section .text.multiplex, "ax"

    .globl multiplex        /* AX, DX (BX for the call), CX the answer: AX back */
multiplex:
    pushw %bx
    pushw %si
    pushw %di
    pushl %ebp
    movw %cx, %di           /* the answer, in the segment DS holds */
    pushw %ax
    pushw %dx
    movb $0x30, %ah         /* 30h: AL the major version; BX and CX change */
    int $0x21
    popw %bx
    xorw %cx, %cx
    xorw %dx, %dx
    cmpb $3, %al
    popw %ax
    pushw %ds
    jb 1f
    pushw %di
    int $0x2F
    popw %di
1:  movw %es, %si
    popw %es
    cld
    movw %bx, (%di)
    movw %cx, 2(%di)
    movw %dx, 4(%di)
    movw %si, 6(%di)
    popl %ebp
    popw %di
    popw %si
    popw %bx
    retl
