// dossim's options: the usage text and the command line read into a
// DossimOptions, a bad value refused with its option's name.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "command_stages.h"
#include "dossim.h"
#include "identity/freecom_layout.h"
#include "identity/svarcom_layout.h"
#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"

static const char USAGE[] =
    "usage: dossim [options] [--] ARGS...\n"
    "Runs the simulated ERRSTASH.COM with the command tail ARGS (joined by blanks;\n"
    "the UTF-8 letter alpha stands for the option byte E0h) under a primary\n"
    "command interpreter, then shows the machine.\n"
    "  --dir D              keep the machine in D (sandbox drive C: is D/C); else a\n"
    "                       temporary folder, removed afterwards\n"
    "  --version 7.10       the DOS version (default 5.0)\n"
    "  --errorlevel N       the primary interpreter's errorlevel (default 0; a 4DOS's\n"
    "                       word takes up to 65535)\n"
    "  --offset 0x2A3|none  where every interpreter keeps its errorlevel (default 0x2A3)\n"
    "  --comspec-offset OFF|none  where the interpreters started through COMSPEC keep\n"
    "                       theirs, another build than the primary (which keeps\n"
    "                       --offset's); their exec code, and fingerprint, differ\n"
    "  --proven             before the run, the program's table ties an entry for the\n"
    "                       DOS version at the primary's --offset to the primary's\n"
    "                       fingerprint, as a first start that proved or learnt it\n"
    "                       leaves it (unless it is there already)\n"
    "  --env NAME=value     a string of the primary's environment (repeatable)\n"
    "  --env-size P         the primary's environment block in paragraphs (default 16)\n"
    "  --no-comspec         no COMSPEC=C:\\COMMAND.COM in that environment\n"
    "  --env-tail           the word 1 and C:\\COMMAND.COM after it, as DOS 3.0 and\n"
    "                       later leave them for a program they start\n"
    "  --noise SEED         fill secondary interpreters' segments with noise\n"
    "  --decoy OFF,N        a byte at OFF mirrors the errorlevel in the first N commands\n"
    "  --stub OFF[,C]       a resident stub's byte at OFF in every secondary interpreter:\n"
    "                       a pipe stage's exit code while the next stage runs, else C\n"
    "                       (default 161); with --offset none, a shell swapped out\n"
    "  --xms                an XMS driver is installed\n"
    "  --swap swapped|not-swapped|never  interpreters keep their memory as FreeCOM's\n"
    "                       XMS-swap build does: only in XMS while a program runs, or\n"
    "                       live in a block of their own (both imply --xms); or, as\n"
    "                       it does without an XMS driver, never swapped: the whole\n"
    "                       image at the PSP, the resident part its start\n"
    "  --swap-build D[,P]   with --swap, another build of one exec code: the XMS entry\n"
    "                       point at D of the resident part (default 0x825; 0x100 to\n"
    "                       0x7C8 or 0x812 to 0x8F8) and an image of P paragraphs\n"
    "                       (default 0x1000; 0x200 to 0x1800)\n"
    "  --far-jump           every plain interpreter's exec code jumps far into its own\n"
    "                       segment right after its int 21h, as OpenDOS 7.01's does\n"
    "  --ems                an EMS driver is installed\n"
    "  --4dos ems|xms|none|disk|swapping-off  the primary is laid out as 4DOS (7.50\n"
    "                       unless --4dos-build says) and answers its multiplex\n"
    "                       interface; its transient part, with the errorlevel word,\n"
    "                       swapped to EMS, XMS or disk, or in conventional memory\n"
    "                       (none; swapping-off: and a stale XMS copy); implies the\n"
    "                       driver it needs\n"
    "  --4dos-build 7.50|8.00  that build's version, ShellInf build word, data size\n"
    "                       and word place\n"
    "  --4dos-nested        the layout of a nested 4DOS's swap (7.50's word at 3BCAh,\n"
    "                       not 3006Ah); in memory, that of a first one's, which\n"
    "                       DSwpLoc still counts as in the swap after swapping-off\n"
    "  --4dos-umb           its loader in a block of its own, as in an upper memory block\n"
    "  --4dos-damage WHAT   one part made wrong: version, shell-info, name, exec,\n"
    "                       parent, loader, build, handle (one the driver does not\n"
    "                       know), type, other-psp, no-info\n"
    "  --refuse-moves-after N  the XMS and EMS drivers refuse every move after the\n"
    "                       first N (1 or more)\n"
    "  --refuse-restore     function 46h refuses to put the program's standard output\n"
    "                       back after it ran a command line with it on NUL\n"
    "  --svarcom            the primary is laid out as SvarCOM's resident module\n"
    "                       (2024.1 and later), the errorlevel of every interpreter\n"
    "                       at 0x1DF, its LEXCODE, whatever --offset says; COMSPEC\n"
    "                       last in its environment, COMSPECPTR on its value, and\n"
    "                       the report says what the module respawns from after\n"
    "                       the run\n"
    "  --svarcom-damage WHAT  one of its marks made wrong: signature, name, owner,\n"
    "                       short, boot-end (implies --svarcom)\n"
    "  --svarcom-release R  that layout as SvarCOM R keeps it: 2024.1 (the default,\n"
    "                       and later), 2022.1 (to 2023.1) or 2022.0, whose resident\n"
    "                       module is no parent of the program, a child of a shell\n"
    "                       that started it (implies --svarcom; LEXCODE at 0x15B\n"
    "                       under 2022.0)\n"
    "  --quotes svarcom     interpreters read their lines as SvarCOM does (< > | are\n"
    "                       operators inside quotes too), and a /C line's pipe runs\n"
    "                       its first program alone, whose output stays in a file in\n"
    "                       TEMP's folder or the root\n"
    "  --program PATH       the host binary installed as the program (default: the\n"
    "                       errstash beside dossim)\n"
    "  --program-file moved|cut  once the program's image is copied, its file is\n"
    "                       renamed to NAME.OLD or cut by a byte, as if that\n"
    "                       happened while it ran\n"
    "  --argv0 C:\\ERRSTASH.COM  where the program is installed and what it is run as\n"
    "  --cd X:\\FOLDER        the folder (made) becomes the current directory of its\n"
    "                       drive (repeatable); drive D: is D/ beside C/\n"
    "  --drive X            the current drive (default C)\n"
    "  --read-only X:\\FOLDER  the folder (made) takes no new file, as read-only media\n"
    "                       (repeatable)\n"
    "  --missing-folder-as-file  function 43h answers 2 (file not found), not 3, for a\n"
    "                       name in a folder that does not exist, as DOSBox 0.74 does\n"
    "  --fcb-names          interpreters read a command's name into an FCB, as MS-DOS\n"
    "                       2.0's COMMAND.COM does: a program or batch file named\n"
    "                       with a folder is a bad command\n"
    "  --report FILE        write the machine report to FILE instead of standard output\n"
    "A program file already in the sandbox is kept, so a second run on the same\n"
    "--dir starts the executable the first one upgraded.\n";

enum {
    DEFAULT_ENV_PARAGRAPHS = 16,
    DEFAULT_OFFSET = 0x02A3,
    // The simulated resident part's hook and exec code, which D's record
    // keeps clear of, and the image sizes it lays out (the real ones run
    // past 64 KiB; only the first 64 KiB are the shell's bytes).
    SWAP_HOOK = SIM_RESIDENT_HOOK,
    SWAP_EXEC_END = SIM_RESIDENT_EXEC + SIM_EXEC_BYTES,
    SWAP_ENTRY_DEFAULT = SIM_RESIDENT_ENTRY,
    SWAP_ENTRY_LAST = FREECOM_086_RESIDENT_PARAGRAPHS * PARAGRAPH - FREECOM_RECORD_BYTES,
    SWAP_IMAGE_LEAST = 0x200,
    SWAP_IMAGE_MOST = 0x1800
};

static unsigned long number(const char *text, const char *option, unsigned long max) {
    char *end;
    errno = 0;
    unsigned long value = strtoul(text, &end, 0);
    if (!*text || *end || errno || value > max) fail("bad value for %s: %s", option, text);
    return value;
}

// The names of --4dos and --4dos-damage, in the order of their enums from 1.
static const char *const FOUR_DOS_PLACES[] = {"ems", "xms", "none", "disk", "swapping-off", nullptr};
static const char *const FOUR_DOS_DAMAGES[] = {"version", "shell-info", "name", "exec",
                                               "parent", "loader", "build", "handle",
                                               "type", "other-psp", "no-info", nullptr};
// The names of --svarcom-damage, in the order of SimSvarcomDamage from 1.
static const char *const SVARCOM_DAMAGES[] = {"signature", "name", "owner", "short", "boot-end", nullptr};
// The names of --svarcom-release, in the order of SimSvarcomRelease.
static const char *const SVARCOM_RELEASES[] = {"2024.1", "2022.1", "2022.0", nullptr};

static int choice(const char *value, const char *option, const char *const *names) {
    for (int i = 0; names[i]; ++i)
        if (strcmp(value, names[i]) == 0) return i + 1;
    fail("bad value for %s: %s (see --help)", option, value);
    return 0;
}

static DosVersion parse_version(const char *text) {
    unsigned major, minor;
    char extra;
    if (sscanf(text, "%u.%u%c", &major, &minor, &extra) != 2 || major > 255 || minor > 255)
        fail("bad DOS version: %s (for example 7.10)", text);
    return (DosVersion)(major | minor << 8);
}

// The command tail as the interpreter would hand it over: a blank, then the
// words; "α" typed in UTF-8 becomes the byte E0h the program expects.
static void build_tail(char *tail, int count, char **words) {
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        for (const char *p = i == 0 ? " " : ""; *p; ++p) tail[n++] = *p;
        if (i > 0) tail[n++] = ' ';
        for (const char *p = words[i]; *p; ++p) {
            if (n >= MAX_TAIL) fail("the command tail is longer than %d characters", MAX_TAIL);
            if ((unsigned char)p[0] == 0xCE && (unsigned char)p[1] == 0xB1) {
                tail[n++] = (char)0xE0;
                ++p;
            } else {
                tail[n++] = *p;
            }
        }
    }
    tail[n] = 0;
}

DossimOptions parse_options(int argc, char **argv) {
    DossimOptions o;
    memset(&o, 0, sizeof o);
    o.version = 0x0005;
    o.offset = DEFAULT_OFFSET;
    o.env_paragraphs = DEFAULT_ENV_PARAGRAPHS;
    o.comspec = true;
    o.argv0 = "C:\\ERRSTASH.COM";
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        const char *option = argv[i];
        if (strcmp(option, "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(option, "--help") == 0) {
            fputs(USAGE, stdout);
            exit(0);
        }
        // The options that take no value: each sets its flag.
        const struct {
            const char *name;
            bool *flag;
            bool value;
        } SWITCHES[] = {
            {"--no-comspec", &o.comspec, false},      {"--env-tail", &o.env_tail, true},
            {"--xms", &o.xms, true},                  {"--ems", &o.ems, true},
            {"--4dos-nested", &o.four_dos.nested, true}, {"--4dos-umb", &o.four_dos.umb, true},
            {"--refuse-restore", &o.refuse_restore, true},
            {"--svarcom", &o.svarcom, true},          {"--proven", &o.proven, true},
            {"--far-jump", &o.far_jump, true},
            {"--missing-folder-as-file", &o.missing_folder_as_file, true},
            {"--fcb-names", &o.fcb_names, true},
        };
        bool switched = false;
        for (const auto &sw : SWITCHES)
            if (strcmp(option, sw.name) == 0) {
                *sw.flag = sw.value;
                switched = true;
            }
        if (switched) continue;
        static const char *const WITH_VALUE[] = {
            "--dir", "--version", "--errorlevel", "--offset", "--comspec-offset", "--env", "--env-size",
            "--noise", "--decoy", "--stub", "--program", "--argv0", "--report", "--swap",
            "--swap-build", "--4dos", "--4dos-build", "--4dos-damage", "--refuse-moves-after",
            "--svarcom-damage", "--svarcom-release", "--quotes", "--program-file", "--cd", "--drive",
            "--read-only"};
        bool known = false;
        for (const char *name : WITH_VALUE) known = known || strcmp(option, name) == 0;
        if (!known) fail("unknown option %s (see --help)", option);
        if (i + 1 >= argc) fail("%s needs a value (see --help)", option);
        const char *value = argv[++i];
        if (strcmp(option, "--dir") == 0) {
            o.dir = value;
        } else if (strcmp(option, "--version") == 0) {
            o.version = parse_version(value);
        } else if (strcmp(option, "--errorlevel") == 0) {
            o.errorlevel = (unsigned)number(value, option, 0xFFFF);
        } else if (strcmp(option, "--offset") == 0) {
            o.offset = strcmp(value, "none") == 0 ? SIM_NO_OFFSET
                                                  : (int32_t)number(value, option, 0xFFFF);
        } else if (strcmp(option, "--comspec-offset") == 0) {
            o.comspec_offset_set = true;
            o.comspec_offset = strcmp(value, "none") == 0 ? SIM_NO_OFFSET
                                                          : (int32_t)number(value, option, 0xFFFF);
        } else if (strcmp(option, "--env") == 0) {
            if (o.env_count == MAX_ENV_STRINGS) fail("too many --env strings");
            o.env[o.env_count++] = value;
        } else if (strcmp(option, "--env-size") == 0) {
            o.env_paragraphs = (unsigned)number(value, option, 0x800);
        } else if (strcmp(option, "--noise") == 0) {
            o.noise_seed = (uint32_t)number(value, option, 0xFFFFFFFFul);
        } else if (strcmp(option, "--decoy") == 0) {
            const char *comma = strchr(value, ',');
            if (!comma) fail("--decoy wants OFFSET,COMMANDS");
            char offset_text[32];
            snprintf(offset_text, sizeof offset_text, "%.*s", (int)(comma - value), value);
            o.decoy_offset = (unsigned)number(offset_text, option, 0xFFFF);
            o.decoy_commands = (unsigned)number(comma + 1, option, 0xFFFF);
        } else if (strcmp(option, "--stub") == 0) {
            const char *comma = strchr(value, ',');
            char offset_text[32];
            snprintf(offset_text, sizeof offset_text, "%.*s",
                     (int)(comma ? comma - value : (long)strlen(value)), value);
            o.stub_offset = (unsigned)number(offset_text, option, 0xFFFF);
            o.stub_constant = comma ? (unsigned)number(comma + 1, option, 255) : 161;
        } else if (strcmp(option, "--swap") == 0) {
            if (strcmp(value, "swapped") == 0)
                o.swap = SIM_SWAPPED;
            else if (strcmp(value, "not-swapped") == 0)
                o.swap = SIM_NOT_SWAPPED;
            else if (strcmp(value, "never") == 0)
                o.swap = SIM_NEVER_SWAPPED;
            else
                fail("--swap wants swapped, not-swapped or never");
            if (o.swap != SIM_NEVER_SWAPPED) o.xms = true;
        } else if (strcmp(option, "--swap-build") == 0) {
            const char *comma = strchr(value, ',');
            char entry_text[32];
            snprintf(entry_text, sizeof entry_text, "%.*s",
                     (int)(comma ? comma - value : (long)strlen(value)), value);
            o.swap_entry = (uint16_t)number(entry_text, option, SWAP_ENTRY_LAST);
            o.swap_paragraphs = comma ? (uint16_t)number(comma + 1, option, SWAP_IMAGE_MOST) : 0;
            // The record clear of the PSP, of the hook and of the exec code,
            // inside the resident part; an image far larger than that part.
            bool clear = o.swap_entry >= PSP_BYTES &&
                         (o.swap_entry + FREECOM_RECORD_BYTES <= SWAP_HOOK || o.swap_entry >= SWAP_EXEC_END);
            if (!clear || (comma && o.swap_paragraphs < SWAP_IMAGE_LEAST))
                fail("bad value for %s: %s (see --help)", option, value);
        } else if (strcmp(option, "--4dos") == 0) {
            o.four_dos.where = (uint8_t)choice(value, option, FOUR_DOS_PLACES);
        } else if (strcmp(option, "--4dos-build") == 0) {
            static const char *const BUILDS[] = {"7.50", "8.00", nullptr};
            o.four_dos.build_800 = choice(value, option, BUILDS) == 2;
        } else if (strcmp(option, "--4dos-damage") == 0) {
            o.four_dos.damage = (uint8_t)choice(value, option, FOUR_DOS_DAMAGES);
        } else if (strcmp(option, "--refuse-moves-after") == 0) {
            o.moves_before_refusal = (uint32_t)number(value, option, 0xFFFFFFFFul);
            if (!o.moves_before_refusal) fail("bad value for %s: 0 (1 or more)", option);
        } else if (strcmp(option, "--svarcom-damage") == 0) {
            o.svarcom_damage = (uint8_t)choice(value, option, SVARCOM_DAMAGES);
            o.svarcom = true;
        } else if (strcmp(option, "--svarcom-release") == 0) {
            o.svarcom_release = (uint8_t)(choice(value, option, SVARCOM_RELEASES) - 1);
            o.svarcom = true;
        } else if (strcmp(option, "--quotes") == 0) {
            if (strcmp(value, "svarcom") != 0) fail("--quotes wants svarcom");
            o.quote_rule = QUOTES_KEEP_NOTHING;
        } else if (strcmp(option, "--program-file") == 0) {
            if (strcmp(value, "moved") == 0)
                o.program_file = SIM_PROGRAM_MOVED;
            else if (strcmp(value, "cut") == 0)
                o.program_file = SIM_PROGRAM_CUT;
            else
                fail("--program-file wants moved or cut");
        } else if (strcmp(option, "--program") == 0) {
            o.program = value;
        } else if (strcmp(option, "--argv0") == 0) {
            o.argv0 = value;
        } else if (strcmp(option, "--cd") == 0 || strcmp(option, "--read-only") == 0) {
            bool cd = option[2] == 'c';
            int &count = cd ? o.directory_count : o.read_only_count;
            if (count == MAX_FOLDERS) fail("too many %s folders", option);
            if (!isalpha((unsigned char)value[0]) || value[1] != ':' || value[2] != '\\')
                fail("bad value for %s: %s (a folder X:\\...)", option, value);
            (cd ? o.directories : o.read_only)[count++] = value;
        } else if (strcmp(option, "--drive") == 0) {
            if (!isalpha((unsigned char)value[0]) || value[1]) fail("bad value for --drive: %s", value);
            o.drive = (char)toupper((unsigned char)value[0]);
        } else {
            o.report = value;
        }
    }
    build_tail(o.tail, argc - i, argv + i);
    if (o.svarcom && o.four_dos.where) fail("--svarcom and --4dos lay out two primaries");
    if (o.svarcom) o.offset = sim_svarcom_level_offset(o.svarcom_release);
    if (o.comspec_offset_set && (o.svarcom || o.four_dos.where || o.swap))
        fail("--comspec-offset lays out plain interpreters only");
    if (o.proven && (o.svarcom || o.four_dos.where)) fail("--proven: that primary is read without the table");
    if (o.proven && o.offset == SIM_NO_OFFSET) fail("--proven: the primary keeps no errorlevel byte");
    if (o.errorlevel > 255 && !o.four_dos.where) fail("bad value for --errorlevel: %u", o.errorlevel);
    if ((o.swap_entry || o.swap_paragraphs) && !o.swap) fail("--swap-build wants --swap");
    if (o.swap && o.offset != SIM_NO_OFFSET) {
        uint16_t paragraphs = o.swap_paragraphs ? o.swap_paragraphs : (uint16_t)SIM_IMAGE_PARAGRAPHS;
        uint32_t image = (uint32_t)paragraphs * PARAGRAPH;
        uint16_t d = o.swap_entry ? o.swap_entry : (uint16_t)SWAP_ENTRY_DEFAULT;
        bool on_resident_part = o.swap == SIM_NEVER_SWAPPED &&
                                ((o.offset >= d && o.offset < d + FREECOM_RECORD_BYTES) ||
                                 (o.offset >= SWAP_HOOK && o.offset < SWAP_EXEC_END));
        if ((uint32_t)o.offset >= image || on_resident_part)
            fail("--offset 0x%X lies outside the image or on its resident part's code", (unsigned)o.offset);
    }
    return o;
}
