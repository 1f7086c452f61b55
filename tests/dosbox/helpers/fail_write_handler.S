/* The int 21h handler of FAILWRIT.COM (fail_write.cpp): it counts each
   write (function 40h) on a handle past the five standard ones, and fails
   the one numbered fail_write_nth as DOS fails a write after a critical
   error answered Fail: carry set in the caller's flags (behind IP and CS),
   AX=1Dh (write fault), nothing written. Every other call goes on to the
   handler before it. Its data lie in its code segment, reached through CS. */
    .code16

    .section .text.fail_write, "awx"

    .globl fail_write_dos
fail_write_dos:
    cmpb $0x40, %ah
    jne 1f
    cmpw $5, %bx
    jb 1f
    incw %cs:fail_write_count
    pushw %ax
    movw %cs:fail_write_count, %ax
    cmpw %cs:fail_write_nth, %ax
    popw %ax
    jne 1f
    movw $0x1D, %ax
    pushw %bp
    movw %sp, %bp
    orb $0x01, 6(%bp)
    popw %bp
    iret
1:  ljmpw *%cs:fail_write_previous

    .globl fail_write_previous
fail_write_previous:                     /* the vector before FAILWRIT's */
    .skip 4
    .globl fail_write_count
fail_write_count:                        /* the writes counted so far */
    .word 0
    .globl fail_write_nth
fail_write_nth:
    .word 0
