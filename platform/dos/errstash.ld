/* ERRSTASH.COM: an EXE file that runs as a .COM image does, in one segment
   at offset 100h behind the PSP, but of which DOS loads only the part a
   normal run needs. The cold part (the COLD_ENTRY, COLD and COLD_DATA marks
   of services/dos_services.h) stays in the file until load_cold_code
   (cold_loader.S) reads it in.

     file:    header | load image: .text .rodata .data | cold part
     memory:  PSP | load image | cold part | spare byte | .bss | .noinit
              | stack | heap

   DOS takes any file that starts with "MZ" for an EXE, whatever its name
   (DOS 2.0 too), and loads what the header's size fields give less the
   header (MS-DOS in whole 512-byte pages: the bytes past the image land
   where the cold part runs). CS and SS are FFF0h, which DOS adds to the load segment (the PSP
   plus 10h): both wrap round to the PSP, as DS and ES are, so the image runs
   at 100h as com.ld's do. No relocations: nothing names a segment.

   The cold part lies in memory where the block the startup keeps always has
   room for it, so loading it moves nothing, and it is linked to run there.
   The link writes an ELF file; objcopy -O binary takes the file out of it,
   from the header at 0E0h (its address matters to nothing) to the cold
   part's end, so that a file offset is the address less 0E0h. */
ENTRY(_start)

/* As in com.ld. */
STACK_BYTES = 1536;
HEADER_BYTES = 32;
/* The stack the startup runs on until its CPU test and its check of the
   block have passed (crt0.S), beyond the load image. The header asks DOS
   for it alone, so that DOS refuses no block crt0.S would take, and a block
   too small for the whole program gets the startup's own message. */
STARTUP_STACK_PARAGRAPHS = 16;

SECTIONS
{
    . = 0x100 - HEADER_BYTES;
    .header : {
        SHORT(0x5A4D)                      /* "MZ" */
        SHORT(__load_bytes % 512)          /* bytes in the last 512-byte page */
        SHORT((__load_bytes + 511) / 512)  /* pages, the last one counted */
        SHORT(0)                           /* relocations */
        SHORT(HEADER_BYTES / 16)           /* header paragraphs */
        SHORT(STARTUP_STACK_PARAGRAPHS)    /* paragraphs needed beyond the image */
        SHORT(0xFFFF)                      /* wanted: the largest block, as a .COM gets */
        SHORT(0xFFF0)                      /* SS */
        SHORT(__startup_stack_top)         /* SP */
        SHORT(0)                           /* checksum, which DOS ignores */
        SHORT(0x100)                       /* IP */
        SHORT(0xFFF0)                      /* CS */
        SHORT(HEADER_BYTES)                /* relocation table: none */
        SHORT(0)                           /* overlay number: the program itself */
        LONG(0)                            /* to the header's 32 bytes */
    }
    .text 0x100 : { *(.startup) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : {
        *(.data .data.*)
        __constructors = .;
        *(.init_array .init_array.* .ctors .ctors.*)
        __constructors_end = .;
    }
    __image_end = .;
    __load_bytes = HEADER_BYTES + __image_end - 0x100;
    __startup_stack_top = ALIGN(__image_end, 16) + STARTUP_STACK_PARAGRAPHS * 16;

    /* The functions the rest of the program calls come first. */
    .cold : {
        __cold_start = .;
        *(.cold.entry)
        __cold_entries_end = .;
        *(.cold.text .cold.text.*)
        __cold_code_end = .;
        *(.cold.rodata .cold.rodata.*)
        __cold_end = .;
    }
    __cold_bytes = __cold_end - __cold_start;
    __cold_file_offset = __cold_start - (0x100 - HEADER_BYTES);
    /* The byte load_cold_code's read asks for past the part, to see the
       file end there. */
    . = __cold_end + 1;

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

ASSERT(__constructors == __constructors_end, "static constructors are not supported")
/* load_cold_code reads the part in one call, one byte more than it holds. */
ASSERT(__cold_end - __cold_start < 0xFFFF, "the cold part must stay below 64 KiB")
