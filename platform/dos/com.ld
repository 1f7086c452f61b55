/* A .COM image: one segment, loaded at offset 100h behind the PSP. After the
   file's bytes come .bss, the stack, then the heap, which grows upward by
   resizing the program's memory block. The link writes an ELF file, whose
   loaded sections objcopy -O binary turns into the image. The code and data
   marked cold (services/dos_services.h) are linked with the rest: only
   ERRSTASH.COM keeps them apart (errstash.ld). */
ENTRY(_start)

/* The deepest call chain (learning, run_command, exec) takes under 1 KiB;
   the rest is for DOS and interrupt handlers. */
STACK_BYTES = 1536;

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) *(.cold.entry) *(.cold.text .cold.text.*) }
    .rodata : { *(.rodata .rodata.*) *(.cold.rodata .cold.rodata.*) }
    .data : {
        *(.data .data.*)
        __constructors = .;
        *(.init_array .init_array.* .ctors .ctors.*)
        __constructors_end = .;
    }
    __image_end = .;
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
    /* Not cleared at the start (NOT_CLEARED in dos_runtime.h). */
    .noinit __bss_end (NOLOAD) : { *(.noinit .noinit.*) }
    . = ALIGN(16);
    __stack_bottom = .;
    . += STACK_BYTES;
    __stack_top = .;
    __heap_start = .;
    __program_paragraphs = (__heap_start + 15) >> 4;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}

/* Static constructors would never run. */
ASSERT(__constructors == __constructors_end, "static constructors are not supported")
