/* quillon.asi exports nothing: drop the empty export table ld gives every DLL it links. */
SECTIONS { /DISCARD/ : { *(.edata) } } INSERT AFTER .text;
