// What does the table say? The table of learnt errorlevel offsets, kept in
// the program's initialised data so that its bytes stand verbatim in the
// executable file; the reading of the errorlevel through it, for the
// interpreters that keep it in one byte (identity/shell_identity.h tells
// which); the listing of its versions; and its rewriting inside the
// executable (self_upgrade.cpp).
#ifndef ERRSTASH_TABLE_ADDRESS_TABLE_H
#define ERRSTASH_TABLE_ADDRESS_TABLE_H

#include <stdint.h>

#include "identity/shell_image.h"
#include "services/dos_services.h"

enum {
    ADDRESS_SLOTS = 100,
    // A slot with this version follows a learnt entry and holds, as its
    // offset, the fingerprint of the interpreter the entry was learnt under.
    // Earlier releases tagged fingerprints of an earlier form FFFFh.
    FINGERPRINT_VERSION = 0xFEFF,
    // No DOS reports major version 255: a slot of that major version is
    // never an entry. One of another minor version than FINGERPRINT_VERSION
    // holds a fingerprint of a form this program does not compute, and ties
    // the entry before it to nothing.
    TAG_MAJOR = 0xFF
};

inline bool is_tag(DosVersion version) { return (version & 0xFF) == TAG_MAJOR; }

struct AddressEntry {
    DosVersion version;
    uint16_t offset;  // of the errorlevel byte from the interpreter's PSP
};

struct AddressTable {
    char marker[4];  // "PsWd"; the first occurrence in the executable file
    uint16_t count;
    AddressEntry slots[ADDRESS_SLOTS];
};

// As loaded. Not const: the marker must not be folded into code, where it
// would stand in the file ahead of the table.
extern AddressTable address_table;

// The slots to consult: the count, but never more than the table holds (a
// damaged file may claim more).
uint16_t entries_in_use(void);

// The owning shell's errorlevel (0 to 255), read in `image` at the offset
// of an entry tied to this interpreter's fingerprint, on any DOS version;
// UNREADABLE when the image does not give that byte; else NOT_IN_TABLE, and
// `hint` the offset of the first entry for the running version without a
// fingerprint (0 when there is none), which learning must prove first.
int read_through_table(const ShellImage *image, uint16_t *hint);

// " %d.%d" for each version of the entries in use, once, in table order
// (fingerprints are not entries), on standard output.
void list_learned_versions(void);

// The self-upgrade of the executable file at `path`, keeping its date and
// time; each says what went wrong on standard error, and returns 1 when the
// table was written, else 0 with the file unchanged.
// Appends (version, offset) and (FINGERPRINT_VERSION, fingerprint).
int append_learnt_entry(const char *path, DosVersion version, uint16_t offset, uint16_t fingerprint);
// Sets the count to 0 (the slots keep their bytes).
int clear_table_in_file(const char *path);

#endif
