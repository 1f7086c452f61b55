#include "machine_fixture.h"

#include <stdio.h>

#include <gtest/gtest.h>

#include "front/run_driver.h"

#include "identity/shell_identity.h"
#include "sim_machine.h"
#include "table/address_table.h"

uint16_t owning_shell_fingerprint(void) {
    ShellImage image;
    read_owning_shell(&image);
    return interpreter_fingerprint(&image);
}

int errorlevel_before_learning(ShellImage *image, uint16_t *hint) {
    uint16_t offered = 0;
    int level = read_owning_shell(image);
    if (level == BY_TABLE) level = read_through_table(image, &offered);
    if (hint) *hint = level == NOT_IN_TABLE ? offered : 0;
    return level;
}

TrustedShell::TrustedShell(uint16_t offset) : saved_(address_table) {
    ShellImage image;
    uint16_t hint = 0;
    if (errorlevel_before_learning(&image, &hint) != NOT_IN_TABLE) {
        ADD_FAILURE() << "the table already reads the owning shell, or no reader hands it the table";
        return;
    }
    if (!offset) offset = hint;
    uint16_t used = entries_in_use();
    if (!offset || used + 2 > ADDRESS_SLOTS) {
        ADD_FAILURE() << "no offset to tie, or no room for it";
        return;
    }
    address_table.slots[used] = {dos_version(), offset};
    address_table.slots[used + 1] = {FINGERPRINT_VERSION, interpreter_fingerprint(&image)};
    address_table.count = (uint16_t)(used + 2);
}

TrustedShell::~TrustedShell() { address_table = saved_; }

ShellFixture make_shell(DosVersion version, const std::string &env_contents,
                        uint16_t env_paragraphs) {
    sim_attach_private();
    sim_machine()->settings.dos_version = version;
    ShellFixture f;
    f.shell = sim_make_psp(0x1000, 0, 0);
    *sim_address(f.shell, 0x16) = (uint8_t)f.shell;
    *sim_address(f.shell, 0x17) = (uint8_t)(f.shell >> 8);
    f.environment = sim_make_environment(env_paragraphs, (const uint8_t *)env_contents.data(),
                                         (uint16_t)env_contents.size(), f.shell);
    *sim_address(f.shell, 0x2C) = (uint8_t)f.environment;
    *sim_address(f.shell, 0x2D) = (uint8_t)(f.environment >> 8);
    Segment program_env = sim_make_environment(1, (const uint8_t *)"\0\0", 2, 0);
    f.program = sim_make_psp(0x100, f.shell, program_env);
    sim_set_block_owner(program_env, f.program);
    sim_set_own_psp(f.program);
    return f;
}

InProcessRun run_in_process(const std::vector<std::string> &arguments) {
    std::vector<std::string> text = {"C:\\ERRSTASH.COM"};
    text.insert(text.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &t : text) argv.push_back(&t[0]);
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    InProcessRun r;
    r.code = run_program((int)text.size(), argv.data());
    fflush(stdout);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

std::string block_bytes(Segment segment, uint16_t length) {
    return std::string((const char *)sim_address(segment, 0), length);
}
