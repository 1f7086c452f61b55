/* printf and its family: %s %u %d %c %X %ld %lu %%, each with an optional 0
   flag and a width; int and long are both 32 bits here. Every conversion but
   %c becomes a text, padded on the left to the width: numbers with the pad
   character, texts with blanks.

   The calling convention is the one written out in dos_runtime.h. */
    .code16
    .section .text.dos_format, "ax"

/* Writes AL at sink_at: the caller's buffer, or for a stream the stage,
   which goes to the stream in one piece when it is full and at the end (a
   call for each byte would cost more than the bytes). Keeps BX, SI, DI and
   BP. */
emit:
    incw written
    pushw %bx
    movw sink_at, %bx
    movb %al, (%bx)
    incw %bx
    movw %bx, sink_at
    cmpw $stage_end, %bx
    jne 1f
    call put_stage
1:  popw %bx
    ret

/* The stage's bytes to sink_stream; keeps BX, SI, DI and BP. */
put_stage:
    pushw %bx
    movzwl sink_at, %ecx
    movl $stage, %edx
    subw %dx, %cx
    movw %dx, sink_at
    movzwl sink_stream, %eax
    calll put_bytes
    popw %bx
    ret

/* Formats the text at DX with the arguments at CX (4 bytes each) to the
   stream AX through the stage at sink_at, or to the buffer at sink_at when
   AX is 0, which then ends with a zero. */
format:
    pushw %bx
    pushw %si
    pushw %di
    pushw %bp
    movw %ax, sink_stream
    movw %dx, %si
    movw %cx, %di
    xorw %ax, %ax
    movw %ax, written
next:
    lodsb
    testb %al, %al
    jz done
    cmpb $'%', %al
    jne literal
    lodsb
    movb $' ', pad
    cmpb $'0', %al
    jne 1f
    movb %al, pad
    lodsb
1:  xorw %bp, %bp           /* the width */
2:  subb $'0', %al
    cmpb $9, %al
    ja 3f
    imulw $10, %bp, %bp
    cbtw
    addw %ax, %bp
    lodsb
    jmp 2b
3:  addb $'0', %al
    cmpb $'l', %al
    jne 4f
    lodsb
4:  testb %al, %al
    jz done
    movw $digits_end, %bx
    cmpb $'s', %al
    jne 5f
    movw (%di), %bx
    movb $' ', pad
    addw $4, %di
    jmp show
5:  cmpb $'c', %al          /* %c may be a zero byte, so it never becomes a text */
    jne 6f
    movb (%di), %al
    addw $4, %di
literal:                    /* emit, without the call: most bytes are these */
    movw sink_at, %bx
    movb %al, (%bx)
    incw %bx
    movw %bx, sink_at
    incw written
    cmpw $stage_end, %bx
    jne next
    call put_stage
    jmp next
6:  cmpb $'d', %al
    je 7f
    cmpb $'u', %al
    je 7f
    cmpb $'X', %al
    jne literal             /* %% and the unknown ones: the letter itself */
7:  movl (%di), %edx
    addw $4, %di
    xorl %ecx, %ecx
    movb $10, %cl
    cmpb $'X', %al
    jne 8f
    movb $16, %cl
8:  cmpb $'d', %al
    jne 9f
    testl %edx, %edx
    jns 9f
    negl %edx
    movb $'-', %al
9:  pushw %ax               /* AL '-' for a negative number */
    xchgl %eax, %edx
10: xorl %edx, %edx
    divl %ecx
    xchgl %eax, %edx
    cmpb $10, %al           /* 0 to 15 as 0 to 9 and A to F */
    sbbb $0x69, %al
    das
    decw %bx
    movb %al, (%bx)
    xchgl %eax, %edx
    testl %eax, %eax
    jnz 10b
    popw %ax
    cmpb $'-', %al
    jne show
    cmpb $'0', pad          /* zeros go between the sign and the digits */
    jne 11f
    call emit
    decw %bp
    jmp show
11: decw %bx
    movb %al, (%bx)
show:                       /* BX the text, BP the width */
    movw %bx, %ax
12: cmpb $0, (%bx)
    je 13f
    incw %bx
    decw %bp
    jmp 12b
13: xchgw %ax, %bx
14: decw %bp
    js 15f
    movb pad, %al
    call emit
    jmp 14b
15: movb (%bx), %al
    incw %bx
    testb %al, %al
    jz next
    call emit
    jmp 15b
done:
    cmpw $0, sink_stream
    je 16f
    call put_stage
    jmp 17f
16: movw sink_at, %bx
    movb $0, (%bx)
17: popw %bp
    popw %di
    popw %si
    popw %bx
    ret

    .globl vfprintf         /* EAX stream, EDX text, ECX arguments */
vfprintf:
    movw $stage, sink_at
    pushl %eax
    call format
    popl %eax
    calll finish_stream_call
    testb %al, %al
    movzwl written, %eax
    jnz 1f
    orl $-1, %eax           /* EOF: the console write failed */
1:  retl

    .globl vsprintf         /* EAX buffer, EDX text, ECX arguments */
vsprintf:
    movw %ax, sink_at
    xorw %ax, %ax
    call format
    movzwl written, %eax
    retl

/* With one argument in ECX: it goes on the stack, where the arguments of the
   variadic ones lie. */
    .globl fprintf_1        /* EAX stream, EDX text, ECX argument */
fprintf_1:
    pushl %ecx
    movw %sp, %cx
    calll vfprintf
    popl %ecx
    retl

    .globl sprintf_1        /* EAX buffer, EDX text, ECX argument */
sprintf_1:
    pushl %ecx
    movw %sp, %cx
    calll vsprintf
    popl %ecx
    retl

    .globl printf
printf:
    pushw %bp
    movw %sp, %bp
    movl stdout, %eax
    movl 6(%bp), %edx
    leaw 10(%bp), %cx
    popw %bp
    jmp vfprintf

/* The variadic ones: the return address, then the arguments, 4 bytes each.
   fprintf and sprintf push the function they become and go through
   two_first, which loads the first two arguments and returns into it. Only
   cold code formats more than one argument but to standard output, so they
   are cold (services/dos_services.h). */
    .section .cold.text.dos_format, "ax"
    .globl fprintf
fprintf:
    pushw $vfprintf
    jmp two_first

    .globl sprintf
sprintf:
    pushw $vsprintf
two_first:
    pushw %bp
    movw %sp, %bp
    movl 8(%bp), %eax
    movl 12(%bp), %edx
    leaw 16(%bp), %cx
    popw %bp
    ret

    .section .bss.dos_format, "aw", @nobits
sink_stream:
    .skip 2
sink_at:
    .skip 2
written:
    .skip 2
pad:
    .skip 1
digits:
    .skip 11
digits_end:
    .skip 1
stage:
    .skip 32
stage_end:
