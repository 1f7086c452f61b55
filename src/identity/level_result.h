// What a read of the owning shell's errorlevel comes to when it is not a
// level (0 to 255): the one list of the readers', the image's and the
// table's answers, so that no two of them can share a number.
#ifndef ERRSTASH_IDENTITY_LEVEL_RESULT_H
#define ERRSTASH_IDENTITY_LEVEL_RESULT_H

enum LevelResult {
    // The image does not give the byte (a driver refused, or an offset past
    // a swapped image's end): never taken for a level of 0.
    UNREADABLE = -1,
    // A reader's only: the shell is some other reader's.
    NOT_THIS_SHELL = -2,
    // A shell whose errorlevel cannot be read soundly here: the run ends,
    // nothing is learnt or written.
    REFUSED = -3,
    // A shell that keeps its errorlevel in one byte of its image, at the
    // offset the table names (or learning finds).
    BY_TABLE = -4,
    // No interpreter up the parent chain.
    NO_SHELL = -5,
    // The table holds no entry for this interpreter: learning must find the
    // offset.
    NOT_IN_TABLE = -6
};

#endif
