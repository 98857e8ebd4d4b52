/* Added to ld's default script for twinholster.asi. ld gives every DLL an export table, even
   an empty one; the plugin exports nothing, so the table is dropped and the export directory
   of the file stays empty. */
SECTIONS
{
  /DISCARD/ : { *(.edata) }
}
INSERT AFTER .text;
