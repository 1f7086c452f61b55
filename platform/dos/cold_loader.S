/* load_own_cold_code, the DOS side of load_cold_code (services/
   dos_services.h): ERRSTASH.COM's cold part into memory from the program's
   own file, argument 0, in one read. errstash.ld links the part to run right
   behind the load image and places it right behind the load image in the
   file, so the read moves nothing else. It asks for one byte more than the
   part holds, which the spare byte behind the part takes: a file that gives
   fewer bytes, or that one more, is not the file the program was built as.
   The calling convention is the one written out in dos_runtime.h. */
    .code16
    .section .text.load_own_cold_code, "ax"

    .globl load_own_cold_code   /* EAX the path */
load_own_cold_code:
    calll own_path
    pushw %bx
    pushw %ax               /* the path, given back, or named by the message */
    xchgw %ax, %dx
    movw %dx, %bx
    movw $no_path, %cx
    cmpb $0, (%bx)          /* an empty path: none before DOS 3.0 */
    je 3f
    movw $0x3D00, %ax       /* 3Dh: open DS:DX, AL 0: for reading */
    int $0x21
    jc 2f
    xchgw %ax, %bx          /* BX the handle */
    movw $0x4200, %ax       /* 42h: the pointer to CX:DX from the start */
    xorw %cx, %cx
    movw $__cold_file_offset, %dx
    int $0x21               /* cannot fail on an open handle; if it did, the */
    movb $0x3F, %ah         /* read from the start would get the byte too many */
    movw $__cold_bytes + 1, %cx   /* 3Fh: read CX bytes to DS:DX */
    movw $__cold_start, %dx
    int $0x21               /* a failed read leaves a DOS error code in AX, */
    subw $__cold_bytes, %ax /* far below the part's length */
    xchgw %ax, %cx
    movb $0x3E, %ah         /* 3Eh: close BX */
    int $0x21
    jcxz 1f
2:  movw $fail_to_read, %cx
3:  movw %cx, %dx           /* fprintf_1(stderr, message, path), which */
    popw %cx                /* reads the low halves of the two */
    movl stderr, %eax
    calll fprintf_1
    movw $0x4C01, %ax       /* 4Ch: end with 1; nothing else was written */
    int $0x21
1:  popw %ax
    popw %bx
    movzwl %ax, %eax
    retl

    .section .rodata.load_own_cold_code, "a"
fail_to_read:
    .asciz "Fail to read file %s\n"
no_path:
    .asciz "Own file unknown under DOS 2\n"
