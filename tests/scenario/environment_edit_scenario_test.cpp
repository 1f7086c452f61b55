// A variable replaced in the environment of every primary dossim lays out:
// as COMMAND.COM, FreeCOM swapped and live, 4DOS in EMS, XMS and not
// swapped, SvarCOM 2024.1, 2022.1 and 2022.0. The variable stands first, in
// the middle, last and alone beside COMSPEC, and its value gets shorter, as
// long and longer; the block, with the DOS 3.0 tail behind its strings, is
// checked byte for byte: the other strings in order, the variable last, the
// tail behind the pair, every byte further on as it was. Under SvarCOM,
// which put COMSPEC last when it started, the resident module respawns from
// its COMSPEC pointer, which must still name COMSPEC's value.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim_run.h"

namespace {

struct Primary {
    const char *what;
    std::vector<std::string> options;
    bool by_table;  // read through the table: the first run proves the offset
    bool svarcom;
};

const Primary PRIMARIES[] = {
    {"COMMAND.COM", {}, true, false},
    {"FreeCOM swapped", {"--swap", "swapped"}, true, false},
    {"FreeCOM live", {"--swap", "not-swapped"}, true, false},
    {"4DOS in EMS", {"--4dos", "ems"}, false, false},
    {"4DOS in XMS", {"--4dos", "xms"}, false, false},
    {"4DOS not swapped", {"--4dos", "none"}, false, false},
    {"SvarCOM 2024.1", {"--svarcom-release", "2024.1"}, false, true},
    {"SvarCOM 2022.1", {"--svarcom-release", "2022.1"}, false, true},
    {"SvarCOM 2022.0", {"--svarcom-release", "2022.0"}, false, true},
};

// The strings in the order dossim gets them (C is COMSPEC).
const struct {
    const char *what, *order;
} POSITIONS[] = {{"first", "RABC"}, {"in the middle", "ARBC"}, {"last", "ABCR"}, {"alone", "RC"}};

const struct {
    const char *what, *before;
    unsigned level;
} VALUES[] = {{"shorter", "12345", 9}, {"as long", "7", 9}, {"longer", "1", 200}};

const std::string TAIL("\x01\x00" "C:\\COMMAND.COM\0", 17);

std::string string_of(char name, const std::string &r_value) {
    switch (name) {
    case 'A': return "A=alpha";
    case 'B': return "B=beta";
    case 'C': return "COMSPEC=C:\\COMMAND.COM";
    default: return "R=" + r_value;
    }
}

void move_last(std::string *names, char name) {
    names->erase(names->find(name), 1);
    *names += name;
}

std::string block_of(const std::vector<std::string> &strings) {
    std::string block;
    for (const std::string &s : strings) block += s + '\0';
    return block + '\0' + TAIL;
}

// As dossim's report writes the bytes behind the closing zero: to the last
// that is not 0, \xHH for any but 20h-7Eh.
std::string reported_tail(const std::string &bytes) {
    size_t end = bytes.find_last_not_of('\0');
    std::string text;
    for (size_t i = 0; end != std::string::npos && i <= end; ++i) {
        unsigned char c = (unsigned char)bytes[i];
        char escaped[5];
        snprintf(escaped, sizeof escaped, "\\x%02X", c);
        text += c >= 0x20 && c < 0x7F ? std::string(1, (char)c) : std::string(escaped);
    }
    return text;
}

TEST(EnvironmentEditScenario, EveryShellKeepsTheOrderTheTailAndItsComspec) {
    for (const Primary &p : PRIMARIES) {
        SimMachineFolder machine;
        bool first_run = true;
        for (const auto &position : POSITIONS) {
            for (const auto &value : VALUES) {
                SCOPED_TRACE(std::string(p.what) + ", the variable " + position.what + ", " + value.what);
                std::vector<std::string> options = p.options;
                options.insert(options.end(), {"--version", "5.0", "--errorlevel", std::to_string(value.level),
                                               "--no-comspec", "--env-tail"});
                std::string names = position.order;
                for (char name : names) options.insert(options.end(), {"--env", string_of(name, value.before)});
                SimRun run = machine.run(options, {"/,R"});

                // SvarCOM sets COMSPEC anew when it starts, which puts it last.
                if (p.svarcom) move_last(&names, 'C');
                std::vector<std::string> before;
                for (char name : names) before.push_back(string_of(name, value.before));
                move_last(&names, 'R');
                std::vector<std::string> after;
                for (char name : names) after.push_back(string_of(name, std::to_string(value.level)));
                std::string old_block = block_of(before), new_block = block_of(after);
                if (old_block.size() > new_block.size()) new_block += old_block.substr(new_block.size());

                std::string level = std::to_string(value.level);
                EXPECT_EQ(run.out, "errorlevel=(" + level + "->" + level + ")");
                EXPECT_EQ(run.err, p.by_table && first_run ? "Self upgrade with offset 0x02A3 for DOS 5.0\r\n" : "");
                EXPECT_EQ(run.exit_code, (int)value.level);
                EXPECT_EQ(run.environment, after);
                size_t strings = 0;
                for (const std::string &s : after) strings += s.size() + 1;
                EXPECT_EQ(run.environment_tail, reported_tail(new_block.substr(strings + 1)));
                if (p.svarcom) {
                    EXPECT_EQ(run.svarcom_respawn, "ok C:\\COMMAND.COM");
                }
                EXPECT_TRUE(run.memory_freed);
                first_run = false;
            }
        }
    }
}

}  // namespace
