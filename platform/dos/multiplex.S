/* The multiplex interrupt of services/dos_services.h, and the XMS driver's
   entry point found through it, in assembly, where handing registers to
   int 2Fh and back costs a few moves. A handler may change any register
   and leave the direction flag set: EBP is kept whole, ES put back to DS
   and DF cleared, as the compiled code expects. Before DOS 3 (running_dos,
   the startup's answer of function 30h) the vector may lead nowhere: no
   call is made, and the registers come back as they went. The calling
   convention is the one written out in dos_runtime.h. */
    .code16
    .section .text.multiplex, "ax"

/* Int 2Fh with AX, BX, CX and DX as they are; back as the handler left
   them, ES in SI. Keeps DI. */
interrupt_2f:
    pushw %ds
    cmpb $3, running_dos    /* the major version */
    jb 1f
    pushw %di
    pushl %ebp
    int $0x2F
    popl %ebp
    popw %di
1:  movw %es, %si
    popw %es
    cld
    ret

    .globl multiplex        /* AX, DX (BX for the call), CX the answer: AX back */
multiplex:
    pushw %bx
    pushw %si
    pushw %di
    movw %cx, %di           /* the answer, in the segment DS holds */
    movw %dx, %bx
    xorw %cx, %cx
    xorw %dx, %dx
    call interrupt_2f
    movw %bx, (%di)
    movw %cx, 2(%di)
    movw %dx, 4(%di)
    movw %si, 6(%di)
    popw %di
    popw %si
    popw %bx
    retl

/* AX=4300h: AL 80h when a driver is installed; then AX=4310h: ES:BX its
   entry point, kept in xms_entry for xms_read. */
    .globl xms_driver       /* the entry point in EAX, segment high; or 0 */
xms_driver:
    pushw %bx
    pushw %si
    movw $0x4300, %ax
    call interrupt_2f
    cmpb $0x80, %al
    movl $0, %eax
    jne 2f
    movw $0x4310, %ax
    call interrupt_2f
    movw %si, %ax
    shll $16, %eax
    movw %bx, %ax
2:  movl %eax, xms_entry
    popw %si
    popw %bx
    retl
