/* The stub's sections, fewer than the linker's default gives, since each
   one is padded to 512 bytes in the file:
     .text   code, and the list of static constructors the entry point runs;
     .rdata  constants;
     .idata  the import tables;
     .data   the initialised variables, if any (the code keeps its
             variables zero-initialised, so that the section and its 512
             bytes are left out; never in .idata: Wine 10, like Windows,
             may leave the import address table's pages read-only once the
             imports are bound);
     .bss    zero-initialised variables, which take no file space;
     .rsrc, .reloc  resources and base relocations.
   The tools and the loader find .idata, .rsrc and .reloc by their names.
   Unwind tables (the stub has no exceptions) and debugging data are
   dropped. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    /* Called from the end back to the -1, as GCC lays them out. */
    ___CTOR_LIST__ = .;
    LONG(-1);
    KEEP(*(.ctors))
    KEEP(*(SORT_BY_NAME(.ctors.*)))
    LONG(0);
  }
  .rdata BLOCK(__section_alignment__) :
  {
    *(.rdata)
    *(SORT(.rdata$*))
  }
  /* The import tables, under the name the linker finds them by: each DLL's
     descriptor, then a zero one to end the list; the lookup table, the
     address table, the names, grouped by import library. The loader writes
     the address table. */
  .idata BLOCK(__section_alignment__) :
  {
    KEEP(SORT(*)(.idata$2))
    KEEP(SORT(*)(.idata$3))
    LONG(0); LONG(0); LONG(0); LONG(0); LONG(0);
    KEEP(SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP(SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP(SORT(*)(.idata$6))
    KEEP(SORT(*)(.idata$7))
  }
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP(*(.rsrc))
    KEEP(*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /DISCARD/ :
  {
    *(.eh_frame*)
    *(.debug*)
    *(.drectve)
    *(.note.GNU-stack)
  }
}
