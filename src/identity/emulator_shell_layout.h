// The marks of the DOSBox family's built-in shells (DOSBox 0.74, DOSBox
// Staging, DOSBox-X), in one home: the recogniser (emulator_shell.cpp), the
// unit tests and SHELLMRK.COM take them from here.
//
// Every such shell is started by DOSBox itself: its termination address
// lies in DOSBox's ROM code, and before its PSP is made DOSBox writes a far
// jump at PSP:0110h and points INT 24h at it, so the PSP keeps that vector
// at 12h. Where the PSP and its block lie differs (0.74 and Staging: 0118h;
// DOSBox-X: anywhere in the memory chain).
#ifndef ERRSTASH_IDENTITY_EMULATOR_SHELL_LAYOUT_H
#define ERRSTASH_IDENTITY_EMULATOR_SHELL_LAYOUT_H

enum {
    EMULATOR_ROM_SEGMENT = 0xF000,
    EMULATOR_JUMP_OFFSET = 0x0110,
    EMULATOR_FAR_JUMP = 0xEA
};

#endif
