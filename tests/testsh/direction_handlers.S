/* The handlers of TESTSH_STD (foreign_direction.h). Interrupt handlers and a
   far entry point: they keep every register they do not answer in, and reach
   their data through CS. */
    .code16

    .section .text.foreign_direction, "awx"

/* int 2Fh, in TESTSH's segment: every other function (4DOS's answer among
   them) goes on to the handler before, and comes back with DF set in the
   caller's flags, which lie behind IP and CS. */
    .globl direction_multiplex
direction_multiplex:
    cmpw $0x4310, %ax
    jne 1f
    pushf
    lcallw *%cs:direction_multiplex_previous
    movw %bx, %cs:direction_xms_driver
    movw %es, %cs:direction_xms_driver + 2
    movw $direction_xms_entry, %bx
    pushw %cs
    popw %es
    iret
1:  pushf
    lcallw *%cs:direction_multiplex_previous
    pushw %bp
    movw %sp, %bp
    orb $0x04, 7(%bp)
    popw %bp
    iret

/* The XMS entry point it answers: the driver's work, then DF set. */
direction_xms_entry:
    lcallw *%cs:direction_xms_driver
    std
    lretw

/* int 67h, reached as segment TESTSH + direction_ems_device / 16, offset
   direction_ems_handler - direction_ems_device: so its segment holds the
   device name where the EMS check reads it. DF is bit 10 of the caller's
   FLAGS, which lie behind IP and CS. */
    .balign 16
    .globl direction_ems_device
direction_ems_device:
    .skip 10
    .ascii "EMMXXXX0"
    .globl direction_ems_handler
direction_ems_handler:
    pushf
    lcallw *%cs:direction_ems_previous - direction_ems_device
    pushw %bp
    movw %sp, %bp
    orb $0x04, 7(%bp)
    popw %bp
    iret

    .globl direction_ems_previous
direction_ems_previous:                  /* the vectors before TESTSH's */
    .skip 4
    .globl direction_multiplex_previous
direction_multiplex_previous:
    .skip 4
direction_xms_driver:                    /* what 4310h answered before */
    .skip 4
