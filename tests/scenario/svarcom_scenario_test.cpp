// Whole runs under a primary laid out as SvarCOM's resident module (dossim
// --svarcom), as 2024.1 and later, 2022.1 to 2023.1 and 2022.0 keep it (the
// two before 2024.1 no parent of the program, a child of the shell that
// started SvarCOM): LEXCODE read at once on every DOS version, with no table
// entry and no learning, and the variable written into the resident
// module's environment; refused at once, with nothing written and no command
// line run, when any mark but the signature is wrong. Without its signature
// the shell is no SvarCOM, and is read as any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_run.h"
#include "table/address_table.h"

namespace {

const char *const RELEASES[] = {"2024.1", "2022.1", "2022.0"};

TEST(SvarcomScenario, ReadsLexcodeAtOnceOnAnyDosVersion) {
    // 2.11 and 10.0 lie outside the table; SvarCOM runs on any kernel.
    for (const char *release : RELEASES) {
        for (const char *version : {"2.11", "3.30", "5.0", "7.10", "10.0"}) {
            SCOPED_TRACE(std::string(release) + " on " + version);
            SimMachineFolder machine;
            SimRun run = machine.run({"--svarcom-release", release, "--version", version, "--errorlevel", "44"},
                                     {"/+1,RESULT"});
            expect_44_read_at_once(run, machine);
            EXPECT_EQ(run.table_count, address_table.count);
            EXPECT_EQ(run.svarcom_respawn, "ok C:\\COMMAND.COM");
        }
    }
}

TEST(SvarcomScenario, EveryOtherMarkWrongIsRefusedAtOnce) {
    for (const char *release : RELEASES) {
        for (const char *damage : {"name", "owner", "short", "boot-end"}) {
            SCOPED_TRACE(std::string(release) + ", " + damage);
            SimMachineFolder machine;
            SimRun run = machine.run({"--svarcom-release", release, "--svarcom-damage", damage, "--version", "7.10",
                                      "--errorlevel", "3"},
                                     {"/,RESULT"});
            expect_refused_at_once(run, machine);
        }
    }
}

// The signature words are what SvarCOM itself knows its resident module by:
// without them the shell is some other interpreter, here one that keeps its
// errorlevel at 01DFh, as the sim's interpreters then all do, and learning
// starts as under any other. The interpreters COMSPEC starts are plain ones,
// whose exec code lies elsewhere than the resident module's: another
// fingerprint, which the first command's copies tell, and learning ends
// there (before copies checked their interpreter, it learnt their offset
// for this shell). The DOS version's hint (5.0's) meets the same in its
// proof.
TEST(SvarcomScenario, WithoutItsSignatureTheShellIsTakenAsAnyOther) {
    for (const char *version : {"7.10", "5.0"}) {
        SCOPED_TRACE(version);
        SimMachineFolder machine;
        machine.install_program();
        SimRun run = machine.run({"--svarcom-damage", "signature", "--version", version, "--errorlevel", "9"},
                                 {"/,RESULT"});
        EXPECT_EQ(run.err, "Unable to learn: COMSPEC names another interpreter\r\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.commands_run, 1u);
        EXPECT_EQ(run.environment, std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM"});
        EXPECT_EQ(read_host_file(machine.host_path("C:\\ERRSTASH.COM")), read_host_file(ERRSTASH_SIM_PROGRAM));
        EXPECT_EQ(run.files.size(), 2u);
    }
}

}  // namespace
