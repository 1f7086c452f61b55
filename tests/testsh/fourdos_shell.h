// TESTSH_4DOS: TESTSH answers the interface of 4DOS 7.50, or with an 8 first
// 8.00's, for the tests of a reader of that shell (the build's facts from
// identity/four_dos_layout.h). Its int 2Fh answers AX=D44Dh: BH=0 with
// AX=44DDh, BX the build's version (3207h, 6407h), CX its PSP and DL its
// shell number (1 under another TESTSH in this mode, else 0); BH=1 with
// ES:BX on the shell information in its segment (ShIVer 0082h or 00C8h, the
// swap type, handle, conventional location and swap location). Its PSP holds
// "4DOS" at 0253h, LMFlags at 024Fh, and ExecSig 4Dh at 0261h while it runs a
// program. Its errorlevel lies, while a program runs, only in a 16-bit word
// (its byte at TESTSH_EL zeroed meanwhile):
//   E  swapped to EMS: at DSwpLoc x 16 less the build's distance (6206h,
//      8E36h) in its swap image, DSwpLoc a first 4DOS's (7.50: the word at
//      3006Ah, in a handle's 14 pages) or a nested one's, in pages through
//      the INI data's start, whose first 18 bytes are the server data of the
//      build (word +2 its segment, words +13 and +15 the build's paragraphs
//      apart, 06B1h or 0914h); its first two pages mapped, and the mapping
//      it found put back when it ends;
//   X  swapped to XMS: the same image in an XMS block;
//   N  not swapped (Swapping=None): at linear DSwpMLoc x 16 less that
//      distance, in its own segment, where the image lies as it would be
//      swapped (its server data from 0300h);
//   O  XMS with swapping off since: as N, and the XMS image stale;
//   D  swapped to disk (type 2): the image, a stand-in for the file, in EMS.
// A letter after damages one answer: V another version (the build's less
// one), I another ShIVer, S no signature, G no ExecSig, B the image's words
// a paragraph short of the distance apart, R the image's word +2 not its
// segment, H (E and X only) ShellInf's handle one the driver never handed
// out, so that it refuses the read; and C makes CX its parent's PSP: a 4DOS
// that owns another program, TESTSH an interpreter of its own under it,
// whose byte keeps the level (4DOS's word another).
// TESTSH says when its image or its EMS mapping was changed by anyone else,
// and gives the int 2Fh vector back when it ends.
#ifndef TESTSH_FOURDOS_SHELL_H
#define TESTSH_FOURDOS_SHELL_H

#include "services/dos_services.h"

// After TESTSH has made itself its own parent, which was `parent`. 1, or 0
// after a message.
int start_fourdos_shell(Segment parent);

// Around each program TESTSH runs.
void fourdos_before_program(void);
void fourdos_after_program(void);

// Before TESTSH ends.
void end_fourdos_shell(void);

#endif
