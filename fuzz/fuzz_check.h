// What every fuzz target shares: a property check that stops the run with a
// saved input, and a private folder for the files a target writes.
#ifndef ERRSTASH_FUZZ_CHECK_H
#define ERRSTASH_FUZZ_CHECK_H

#include <stddef.h>
#include <stdint.h>

// A broken property is a finding like a crash: libFuzzer saves the input.
// `make fuzz` runs without stderr, so replay the saved input to read `what`.
#define FUZZ_CHECK(condition, what) \
    ((condition) ? (void)0 : fuzz_fail(__FILE__, __LINE__, what))

[[noreturn]] void fuzz_fail(const char *file, int line, const char *what);

// A fresh folder under $TMPDIR (or /tmp), removed with its files at exit.
const char *fuzz_private_folder(void);

// Reads a little-endian word from `data` at `at`, or 0 past `size`.
uint16_t fuzz_word(const uint8_t *data, size_t size, size_t at);

#endif
