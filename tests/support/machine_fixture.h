// In-process machines for unit tests: a private simulated memory with a
// command interpreter and the program under it.
#ifndef ERRSTASH_TESTS_MACHINE_FIXTURE_H
#define ERRSTASH_TESTS_MACHINE_FIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "services/dos_services.h"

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
// NOT_IN_TABLE).
struct ShellImage;
int errorlevel_before_learning(ShellImage *image);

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
