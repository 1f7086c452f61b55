/* TESTSH's int 2Fh handler in its 4DOS mode (fourdos_shell.h): AX=D44Dh
   with BH=0 answers the version query, with BH=1 the pointer to the shell
   information; everything else, BH=2 and up among it, goes on to the
   handler that was there before. An interrupt handler, so it keeps every
   register it does not answer in and reaches its data through CS, which is
   TESTSH's one segment. */
    .code16

    .section .text.fourdos_multiplex, "ax"
    .globl fourdos_multiplex
fourdos_multiplex:
    cmpw $0xD44D, %ax
    jne 2f
    cmpb $1, %bh
    ja 2f
    je 1f
    movw %cs:fourdos_answer + 2, %bx     /* the version */
    movw %cs:fourdos_answer + 4, %cx     /* the shell's PSP */
    movb %cs:fourdos_answer + 6, %dl     /* the shell's number */
    movw %cs:fourdos_answer, %ax         /* 44DDh */
    iret
1:  lesw %cs:fourdos_answer + 8, %bx     /* ES:BX the shell information */
    movw %cs:fourdos_answer, %ax
    iret
2:  ljmpw *%cs:fourdos_previous

    .section .data.fourdos_multiplex, "aw"
    .globl fourdos_answer
/* Filled in before the vector is set: AX, BX, CX, DL (and a byte of
   padding), then the far pointer of BH=1, offset first. */
fourdos_answer:
    .skip 12
    .globl fourdos_previous
fourdos_previous:                          /* the vector before TESTSH's */
    .skip 4
