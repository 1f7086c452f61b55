// In-process machines for unit tests: a private simulated memory with a
// command interpreter and the program under it.
#ifndef ERRSTASH_TESTS_MACHINE_FIXTURE_H
#define ERRSTASH_TESTS_MACHINE_FIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "services/dos_services.h"
#include "table/address_table.h"

struct ShellFixture {
    Segment shell;        // self-parented PSP of the interpreter
    Segment environment;  // its environment block
    Segment program;      // the running program's PSP, a child of the shell
};

// A fresh private machine running `version`, an interpreter whose
// environment block has `env_paragraphs` paragraphs and starts with
// `env_contents` (give the closing zeros yourself), and the program under it.
ShellFixture make_shell(DosVersion version, const std::string &env_contents,
                        uint16_t env_paragraphs);

// The fingerprint of the owning shell, where its bytes lie as the readers
// find them.
uint16_t owning_shell_fingerprint(void);

// What a normal run makes of the owning shell before it would learn: the
// reader's answer, and for BY_TABLE the table's (a level, UNREADABLE or
// NOT_IN_TABLE). `hint`, when given, receives the offset the table hands
// learning to prove first (0: none, and always 0 but for NOT_IN_TABLE).
struct ShellImage;
int errorlevel_before_learning(ShellImage *image, uint16_t *hint = nullptr);

// The loaded table as a first start under the owning shell of the machine
// laid out last leaves the executable: `offset` for the running version,
// tied to that shell's fingerprint, after the slots in use. By default the
// offset is the hint, the running version's entry without a fingerprint,
// which that start proved. For the tests that need a shell read at once
// from the table on a version with only a hint; the table as it was when
// the object goes.
class TrustedShell {
public:
    explicit TrustedShell(uint16_t offset = 0);
    ~TrustedShell();
    TrustedShell(const TrustedShell &) = delete;
    TrustedShell &operator=(const TrustedShell &) = delete;

private:
    AddressTable saved_;
};

// A whole run in this process: run_program with argument 0
// C:\ERRSTASH.COM and `arguments`, standard output and error caught.
struct InProcessRun {
    uint16_t code;
    std::string out, err;
};
InProcessRun run_in_process(const std::vector<std::string> &arguments = {});

// The first `length` bytes of a block as a string.
std::string block_bytes(Segment segment, uint16_t length);

#endif
