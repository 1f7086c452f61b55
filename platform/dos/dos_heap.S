/* malloc and free: blocks stacked upward from the end of the program's
   memory block, which malloc resizes (function 4Ah) to end right behind the
   top one. The program frees in the reverse order of its allocations, so a
   freed block is free to give back once every block above it is free too;
   heap_trim gives it back, and allocate_block calls it before DOS hands out
   a block, which a program the runtime runs needs first. A program that
   needs little memory thus leaves the rest to the programs it runs, and a
   free costs no DOS call.

   A block is a header of two words, the block allocated before it (or 0)
   and whether it is in use, then its bytes; blocks lie on 4-byte
   boundaries. The calling convention is the one written out in
   dos_runtime.h. */
    .code16
    .section .text.dos_heap, "ax"

/* Resizes the program's block to end at or behind AX (at most FFF0h); the
   carry set when DOS refuses. Keeps AX and BX. */
resize:
    pushw %ax
    pushw %bx
    addw $15, %ax
    shrw $4, %ax
    xchgw %ax, %bx
    movw %cs, %ax           /* the PSP: a .COM has one segment */
    movw %ax, %es
    movb $0x4A, %ah
    int $0x21
    pushw %ds
    popw %es
    popw %bx
    popw %ax
    ret

    .globl heap_start       /* the block shrunk to the program */
heap_start:
    movw $__heap_start, %ax
    movw %ax, heap_top
    movw %ax, heap_end
    call resize
    retl

    .globl malloc           /* EAX size */
malloc:
    pushw %bx
    decl %eax               /* 0 and more than FFF0h are refused */
    cmpl $0xFFEF, %eax
    ja 1f
    movw heap_top, %bx
    addw %bx, %ax
    jc 1f
    addw $1 + 4 + 3, %ax    /* the byte taken back, the header, the rounding */
    jc 1f
    andb $0xFC, %al
    cmpw $0xFFF0, %ax
    ja 1f
    call resize
    jc 1f
    movw %ax, heap_top
    movw %ax, heap_end
    movw top_block, %ax
    movw %ax, (%bx)
    movw $1, 2(%bx)
    movw %bx, top_block
    leaw 4(%bx), %ax
    movzwl %ax, %eax
    popw %bx
    retl
1:  xorl %eax, %eax
    popw %bx
    retl

    .globl free             /* EAX the block's bytes, or 0 */
free:
    testw %ax, %ax
    jz 2f
    pushw %bx
    xchgw %ax, %bx
    andw $0, -2(%bx)
1:  movw top_block, %bx
    testw %bx, %bx
    jz 3f
    cmpw $0, 2(%bx)
    jne 3f
    movw %bx, heap_top
    movw (%bx), %bx
    movw %bx, top_block
    jmp 1b
3:  popw %bx
2:  retl

/* Only allocate_block, which is cold code, trims the heap: so is this. */
    .section .cold.text.dos_heap, "ax"
    .globl heap_trim        /* the block shrunk to what is in use */
heap_trim:
    movw heap_top, %ax      /* only when a free left it below where the */
    cmpw heap_end, %ax      /* heap last put the block's end: a program */
    jae 1f                  /* that sized its block itself keeps it */
    call resize
    movw %ax, heap_end
1:  retl

    .section .bss.dos_heap, "aw", @nobits
heap_top:
    .skip 2
heap_end:                   /* where the heap last had DOS end the block */
    .skip 2
top_block:
    .skip 2
