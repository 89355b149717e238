/* Test programs at the GameCube's usual text address. Text and read-only
   data share one segment, writable data starts on a fresh 64 KiB page, and
   the stack sits at the end of .bss so a DOL's BSS range covers it. */
ENTRY(_start)
PHDRS {
  text PT_LOAD;
  data PT_LOAD;
}
SECTIONS {
  . = 0x80003100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) } :text
  .rodata : { *(.rodata .rodata.*) *(.sdata2 .sdata2.*) *(.got2) } :text
  . = ALIGN(0x10000);
  .data : { *(.data .data.*) *(.sdata .sdata.*) } :data
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
    . += 0x10000;
    __stack_top = .;
  } :data
  /DISCARD/ : { *(.eh_frame) *(.comment) *(.note.*) }
}
