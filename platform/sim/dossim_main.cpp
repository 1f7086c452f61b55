// dossim: runs the simulated ERRSTASH.COM on a simulated DOS machine, the way
// a primary command interpreter would, and shows the machine afterwards.
#include <dirent.h>
#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/dos_layout.h"
#include "sim_files.h"
#include "sim_four_dos.h"
#include "sim_interpreter.h"
#include "sim_launcher.h"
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
    "  --swap swapped|not-swapped  interpreters keep their memory as FreeCOM's XMS-swap\n"
    "                       build does: only in XMS while a program runs, or live in\n"
    "                       a block of their own (implies --xms)\n"
    "  --ems                an EMS driver is installed\n"
    "  --4dos ems|xms|none|disk|swapping-off  the primary is laid out as 4DOS 7.50\n"
    "                       and answers its multiplex interface; its transient part,\n"
    "                       with the errorlevel word, swapped to EMS, XMS or disk, or\n"
    "                       in conventional memory (none; swapping-off: and a stale\n"
    "                       XMS copy); implies the driver it needs\n"
    "  --4dos-nested        the layout of a nested 4DOS's swap (word at 3BCAh, not\n"
    "                       3006Ah)\n"
    "  --4dos-umb           its loader in a block of its own, as in an upper memory block\n"
    "  --4dos-damage WHAT   one part made wrong: version, shell-info, name, exec,\n"
    "                       parent, loader, build, handle, type, other-psp, no-info\n"
    "  --program PATH       the host binary installed as the program (default: the\n"
    "                       errstash beside dossim)\n"
    "  --argv0 C:\\ERRSTASH.COM  where the program is installed and what it is run as\n"
    "  --report FILE        write the machine report to FILE instead of standard output\n"
    "A program file already in the sandbox is kept, so a second run on the same\n"
    "--dir starts the executable the first one upgraded.\n";

// DOS leaves 127 bytes for the command tail in the program segment prefix, its closing carriage
// return included, hence the 126 characters of MAX_TAIL.
enum {
    MAX_ENV_STRINGS = 64,
    MAX_TAIL = 126,
    DEFAULT_ENV_PARAGRAPHS = 16,
    DEFAULT_OFFSET = 0x02A3,
    AFTER_EVERY_COMMAND = -1  // a command number past any decoy window
};

static const char COMSPEC_STRING[] = "COMSPEC=C:\\COMMAND.COM";
static const char INTERPRETER_PATH[] = "C:\\COMMAND.COM";
static const char INTERPRETER_CONTENTS[] = "dossim: the simulated command interpreter\n";

// What the command line asked for. The text fields point into argv and are not copies; tail alone
// is built here, by build_tail. A null dir asks for a temporary folder, a null program for the
// errstash beside dossim, and a null report for standard output.
struct DossimOptions {
    const char *dir;
    DosVersion version;
    unsigned errorlevel;
    int32_t offset;
    const char *env[MAX_ENV_STRINGS];
    int env_count;
    unsigned env_paragraphs;
    bool comspec;
    bool env_tail;
    uint32_t noise_seed;
    unsigned decoy_offset, decoy_commands;
    unsigned stub_offset, stub_constant;
    bool xms;
    bool ems;
    uint8_t swap;
    SimFourDosSetup four_dos;
    const char *program;
    const char *argv0;
    const char *report;
    char tail[MAX_TAIL + 1];
};

static char temporary_dir[PATH_MAX];  // a machine folder of this run alone

// remove deletes files and empty folders alike. A non-zero result stops the walk.
static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

// FTW_DEPTH visits a folder after its contents, so it is empty when its turn comes; FTW_PHYS keeps
// the walk from following symbolic links out of the machine folder. With --dir the name stays
// empty and nothing is deleted. Clearing it afterwards makes a second call do nothing.
static void remove_temporary_dir(void) {
    if (temporary_dir[0]) nftw(temporary_dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    temporary_dir[0] = 0;
}

// Doesn't return. Callers rely on that and use their values right after a failed check without
// another branch. The temporary folder goes first, because exit alone would leave it behind.
static void fail(const char *format, ...) {
    remove_temporary_dir();
    va_list args;
    va_start(args, format);
    fputs("dossim: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(125);
}

// Base 0 lets strtoul take decimal, 0x hexadecimal and, after a leading 0, octal: "0x2A3" is 675,
// "010" is 8. Empty text is refused separately, since strtoul would report it as 0 with nothing
// left over; errno catches a value too large for unsigned long, max one too large for the option.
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

// Returns the position counted from 1, so that "xms" among the places gives 2 and the 0 left by
// memset in parse_options still means the option was not given. Reordering a name list therefore
// changes what each name selects. The last return is not reached, as fail exits.
static int choice(const char *value, const char *option, const char *const *names) {
    for (int i = 0; names[i]; ++i)
        if (strcmp(value, names[i]) == 0) return i + 1;
    fail("bad value for %s: %s (see --help)", option, value);
    return 0;
}

// Packs the major number into the low byte and the minor into the high one, the way DOS function
// 30h returns them in AX: "7.10" becomes 7 | 10 << 8 = 0A07h. The %c is there to catch trailing
// text: "7.10x" converts three items instead of two and is refused.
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
            // The letter's two UTF-8 bytes, CEh B1h, count as one character of the tail. Looking
            // at p[1] stays inside the word, as it is at worst the closing zero.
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

// Turns argv into options and the command tail. Options end at "--" or at the first argument that
// doesn't begin with "--"; everything from there on belongs to the simulated program, even if it
// looks like an option. When a single-valued option is repeated, the last one counts, while --env
// strings add up in the order given.
static DossimOptions parse_options(int argc, char **argv) {
    DossimOptions o;
    // Zero is the default of every field not set just below, including the swap and 4DOS choices.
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
        };
        // A switch stores its own value, not simply true: --no-comspec clears a flag that starts
        // out set.
        bool switched = false;
        for (const auto &sw : SWITCHES)
            if (strcmp(option, sw.name) == 0) {
                *sw.flag = sw.value;
                switched = true;
            }
        if (switched) continue;
        // Checking the name before looking for a value lets a misspelt last option be reported as
        // unknown rather than as lacking a value. The final else of the chain below takes whatever
        // is left for --report, so a name added here needs a branch of its own there.
        static const char *const WITH_VALUE[] = {
            "--dir", "--version", "--errorlevel", "--offset", "--env", "--env-size",
            "--noise", "--decoy", "--stub", "--program", "--argv0", "--report", "--swap",
            "--4dos", "--4dos-damage"};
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
        } else if (strcmp(option, "--env") == 0) {
            if (o.env_count == MAX_ENV_STRINGS) fail("too many --env strings");
            o.env[o.env_count++] = value;
        } else if (strcmp(option, "--env-size") == 0) {
            o.env_paragraphs = (unsigned)number(value, option, 0x800);
        } else if (strcmp(option, "--noise") == 0) {
            o.noise_seed = (uint32_t)number(value, option, 0xFFFFFFFFul);
        } else if (strcmp(option, "--decoy") == 0) {
            // The part before the comma is copied out because number accepts nothing after the
            // digits. "0x2A5,3" gives the offset 2A5h and 3 commands.
            const char *comma = strchr(value, ',');
            if (!comma) fail("--decoy wants OFFSET,COMMANDS");
            char offset_text[32];
            snprintf(offset_text, sizeof offset_text, "%.*s", (int)(comma - value), value);
            o.decoy_offset = (unsigned)number(offset_text, option, 0xFFFF);
            o.decoy_commands = (unsigned)number(comma + 1, option, 0xFFFF);
        } else if (strcmp(option, "--stub") == 0) {
            // Without a comma the whole value is the offset and the constant is 161; "0x80,7" sets
            // the offset 80h and the constant 7.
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
            else
                fail("--swap wants swapped or not-swapped");
            // The order of --swap and --xms doesn't matter, since neither option clears the flag.
            o.xms = true;
        } else if (strcmp(option, "--4dos") == 0) {
            o.four_dos.where = (uint8_t)choice(value, option, FOUR_DOS_PLACES);
        } else if (strcmp(option, "--4dos-damage") == 0) {
            o.four_dos.damage = (uint8_t)choice(value, option, FOUR_DOS_DAMAGES);
        } else if (strcmp(option, "--program") == 0) {
            o.program = value;
        } else if (strcmp(option, "--argv0") == 0) {
            o.argv0 = value;
        } else {
            o.report = value;
        }
    }
    build_tail(o.tail, argc - i, argv + i);
    // Checked after the loop because --4dos may follow --errorlevel. An ordinary interpreter's
    // errorlevel is stored as a byte, so 300 is accepted only with a 4DOS.
    if (o.errorlevel > 255 && !o.four_dos.where) fail("bad value for --errorlevel: %u", o.errorlevel);
    return o;
}

// Creates the path and its missing parents: for "/a/b", first "/a", then "/a/b". The scan starts
// at the second character so that a leading slash isn't cut down to an empty name. Results for the
// parents are ignored, as many of them exist already; if one could not be made, the last mkdir
// fails and reports it.
static void make_folders(const char *path) {
    char partial[PATH_MAX];
    snprintf(partial, sizeof partial, "%s", path);
    for (char *p = partial + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(partial, 0755);
        *p = '/';
    }
    if (mkdir(partial, 0755) != 0 && errno != EEXIST) fail("cannot make %s", path);
}

static bool exists(const char *host_path) {
    struct stat st;
    return stat(host_path, &st) == 0;
}

static void copy_file(const char *from, const char *to) {
    FILE *in = fopen(from, "rb");
    if (!in) fail("cannot read %s (build the errstash target, or give --program)", from);
    FILE *out = fopen(to, "wb");
    if (!out) fail("cannot write %s", to);
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        if (fwrite(buffer, 1, got, out) != got) fail("cannot write %s", to);
    fclose(in);
    // Buffered bytes may reach the disk only at this point, so a full disk can show up here after
    // every fwrite succeeded.
    if (fclose(out) != 0) fail("cannot write %s", to);
}

static void host_path_of(const char *dos_path, char *host, size_t size) {
    if (!sim_host_path(dos_path, host, size)) fail("path too long: %s", dos_path);
}

// The program and the interpreter, unless a file of that name is there.
static void install_files(const DossimOptions *o) {
    // A program file that exists is left alone even when --program names another binary, which is
    // how an upgraded executable survives into the next run on the same --dir. To install a fresh
    // one, the old file has to go first.
    char host[PATH_MAX];
    host_path_of(o->argv0, host, sizeof host);
    if (!exists(host)) {
        char folder[PATH_MAX];
        snprintf(folder, sizeof folder, "%s", host);
        *strrchr(folder, '/') = 0;
        make_folders(folder);
        char program[PATH_MAX];
        if (o->program) {
            snprintf(program, sizeof program, "%s", o->program);
        } else {
            // readlink writes no closing zero, so it is added by hand. Holding back sizeof
            // "errstash" bytes leaves room for the longer name that replaces dossim's own:
            // ".../dossim" becomes ".../errstash".
            ssize_t n = readlink("/proc/self/exe", program, sizeof program - sizeof "errstash");
            if (n <= 0) fail("cannot find myself; give --program");
            program[n] = 0;
            strcpy(strrchr(program, '/') + 1, "errstash");
        }
        copy_file(program, host);
    }
    // Gives the path in COMSPEC a file to name. Its contents are a line of text, not a program.
    host_path_of(INTERPRETER_PATH, host, sizeof host);
    if (!exists(host)) {
        FILE *f = fopen(host, "wb");
        if (!f || fputs(INTERPRETER_CONTENTS, f) < 0 || fclose(f) != 0) fail("cannot write %s", host);
    }
}

// The primary's environment: COMSPEC, the --env strings, the closing zero,
// and with --env-tail the program path DOS places after them.
static Segment make_primary(const DossimOptions *o) {
    // 8000h bytes match the largest block --env-size allows, 800h paragraphs of 16 bytes. The
    // length therefore still fits the 16 bits it is passed in.
    static uint8_t contents[0x8000];
    size_t n = 0;
    const char *strings[MAX_ENV_STRINGS + 1];
    int count = 0;
    if (o->comspec) strings[count++] = COMSPEC_STRING;
    for (int i = 0; i < o->env_count; ++i) strings[count++] = o->env[i];
    for (int i = 0; i < count; ++i) {
        size_t length = strlen(strings[i]) + 1;
        // The extra byte is reserved for the zero that closes the list.
        if (n + length + 1 > sizeof contents) fail("environment too large");
        memcpy(contents + n, strings[i], length);
        n += length;
    }
    contents[n++] = 0;
    if (count == 0) contents[n++] = 0;  // an empty list is the pair of zeros alone
    if (o->env_tail) {
        // The count word 1, low byte first; the path after it is copied with its own closing zero.
        // With COMSPEC as the only string the block's contents are 23 + 1 + 2 + 15 = 41 bytes.
        contents[n++] = 1;
        contents[n++] = 0;
        memcpy(contents + n, INTERPRETER_PATH, sizeof INTERPRETER_PATH);
        n += sizeof INTERPRETER_PATH;
    }
    // An environment that outgrows its block is refused rather than cut, so the machine starts
    // with all the strings that were asked for. The default of 16 paragraphs holds 256 bytes.
    if (n > (size_t)o->env_paragraphs * PARAGRAPH)
        fail("the environment takes %u bytes; --env-size %u holds %u", (unsigned)n,
             o->env_paragraphs, o->env_paragraphs * PARAGRAPH);
    Segment primary =
        o->four_dos.where
            ? sim_make_four_dos(&o->four_dos, contents, (uint16_t)n, (uint16_t)o->env_paragraphs)
            : sim_make_interpreter(contents, (uint16_t)n, (uint16_t)o->env_paragraphs);
    if (!primary) fail("out of simulated memory");
    return primary;
}

// Keeps the report on readable lines whatever the bytes are: E0h comes out as \xE0, a zero as
// \x00. A backslash is printed as it is, so DOS paths stay legible.
static void print_escaped(FILE *out, uint8_t c) {
    if (c >= 0x20 && c < 0x7F)
        fputc(c, out);
    else
        fprintf(out, "\\x%02X", c);
}

// The strings, then whatever follows the closing zero up to the last
// non-zero byte of the block (a program path that DOS put there, say).
static void print_environment(FILE *out, Segment primary) {
    // The block is found through the primary's program segment prefix, and its size through the
    // memory control block one paragraph below it, which counts in paragraphs. Reading both from
    // memory after the run shows the environment as it was left, not as make_primary built it.
    Segment env = peek_word(primary, PSP_ENVIRONMENT);
    uint32_t capacity = (uint32_t)peek_word((Segment)(env - 1), MCB_SIZE) * PARAGRAPH;
    uint32_t at = 0;
    fprintf(out, "environment block: %u bytes\n", (unsigned)capacity);
    while (at < capacity && peek_byte(env, (uint16_t)at) != 0) {
        fputs("  ", out);
        for (; at < capacity && peek_byte(env, (uint16_t)at) != 0; ++at)
            print_escaped(out, peek_byte(env, (uint16_t)at));
        fputc('\n', out);
        // Steps over the zero that ended this string. If another zero follows, the list is
        // finished and at rests on the closing one.
        ++at;
    }
    // Zeros at the end of the block are dropped, the path's own terminator among them. With
    // COMSPEC alone and --env-tail, at is 23 and end becomes 40, which prints
    // \x01\x00C:\COMMAND.COM. Stopping at at + 1 leaves an empty tail when nothing but zeros
    // follows.
    uint32_t end = capacity;
    while (end > at + 1 && peek_byte(env, (uint16_t)(end - 1)) == 0) --end;
    fprintf(out, "environment tail: ");
    for (uint32_t i = at + 1; i < end; ++i) print_escaped(out, peek_byte(env, (uint16_t)i));
    fputc('\n', out);
}

enum { MAX_LISTED_FILES = 256 };
// nftw passes no argument of the caller's to its callback, so note_file collects its lines in
// these shared variables and print_files sorts and prints them.
static char listed[MAX_LISTED_FILES][PATH_MAX];
static int listed_count;

// Makes one report line from a file: SUB/A.TXT of 12 bytes below the root becomes "SUB\A.TXT 12".
// The + 1 skips the slash after the root. Folders are passed over, and files beyond the 256th are
// left out; returning 0 keeps the walk going in either case.
static int note_file(const char *path, const struct stat *st, int type, struct FTW *) {
    if (type != FTW_F || listed_count == MAX_LISTED_FILES) return 0;
    char *line = listed[listed_count++];
    snprintf(line, PATH_MAX, "%s %lld", path + strlen(sim_root()) + 1, (long long)st->st_size);
    for (char *p = line; *p; ++p)
        if (*p == '/') *p = '\\';
    return 0;
}

static int by_name(const void *a, const void *b) { return strcmp((const char *)a, (const char *)b); }

// Every file of the sandbox with its size, sorted, names relative to C:\.
static void print_files(FILE *out) {
    fprintf(out, "files:\n");
    listed_count = 0;
    nftw(sim_root(), note_file, 16, FTW_PHYS);
    // nftw promises no order among the entries of a folder; sorting makes reports of two runs
    // comparable.
    qsort(listed, (size_t)listed_count, sizeof listed[0], by_name);
    for (int i = 0; i < listed_count; ++i) fprintf(out, "  %s\n", listed[i]);
}

// The table as the executable file holds it: the marker's first occurrence,
// the count, the slots in use (a learnt entry's fingerprint in the one after).
static void print_table(FILE *out, const char *argv0) {
    char host[PATH_MAX];
    host_path_of(argv0, host, sizeof host);
    FILE *f = fopen(host, "rb");
    // Static because 16 MB would not fit on a usual stack. Only that much of the file is searched.
    static uint8_t image[16 << 20];
    size_t size = f ? fread(image, 1, sizeof image, f) : 0;
    if (f) fclose(f);
    const uint8_t *marker = (const uint8_t *)memmem(image, size, "PsWd", 4);
    // Four bytes of marker and two of count must lie within what was read. A file that could not
    // be opened has size 0 and ends here too, as "none".
    if (!marker || marker + 6 > image + size) {
        fprintf(out, "table: none\n");
        return;
    }
    size_t at = (size_t)(marker - image) + 4;
    unsigned count = image[at] | image[at + 1] << 8;
    fprintf(out, "table: %u entries\n", count);
    // Slots are four bytes each and start after the count. The count comes from the file, so the
    // loop is also bounded by 100 slots and by the end of the data read.
    for (unsigned i = 0; i < count && i < 100 && at + 2 + 4 * i + 4 <= size; ++i) {
        const uint8_t *slot = image + at + 2 + 4 * i;
        // A version of FFh FFh marks a fingerprint, not a DOS version. Otherwise the bytes are
        // major, minor and a word with its low byte first: 05 00 A3 02 prints as "5.0 02A3h".
        if (slot[0] == 0xFF && slot[1] == 0xFF)
            fprintf(out, "  fingerprint %04Xh\n", slot[2] | slot[3] << 8);
        else
            fprintf(out, "  %u.%u %04Xh\n", slot[0], slot[1], slot[2] | slot[3] << 8);
    }
}

// Sets up the machine, runs one program under the primary and reports what is left. The order
// matters: the machine file must exist before its settings are filled in, the settings come before
// the primary that is built under them, and the program is installed before it is looked up.
int main(int argc, char **argv) {
    DossimOptions o = parse_options(argc, argv);

    char dir[PATH_MAX];
    if (!o.dir) {
        const char *tmp = getenv("TMPDIR");
        snprintf(dir, sizeof dir, "%s/dossim-XXXXXX", tmp ? tmp : "/tmp");
        if (!mkdtemp(dir)) fail("cannot make a temporary folder");
        // Recorded only once mkdtemp has succeeded, so that fail has no folder to delete before
        // this run owns one.
        strcpy(temporary_dir, dir);
    } else {
        // realpath resolves only what exists, so a missing folder is made and then resolved again.
        if (!realpath(o.dir, dir)) {
            make_folders(o.dir);
            if (!realpath(o.dir, dir)) fail("cannot use %s", o.dir);
        }
    }
    char sandbox[PATH_MAX + 16], machine_file[PATH_MAX + 16];
    snprintf(sandbox, sizeof sandbox, "%s/C", dir);
    // The machine image lies beside the C folder, not in it, and so doesn't appear among the
    // listed files.
    snprintf(machine_file, sizeof machine_file, "%s/machine.img", dir);
    make_folders(sandbox);
    if (!sim_create_machine_file(machine_file)) fail("cannot make %s", machine_file);
    sim_set_root(sandbox);

    // A reference, not a copy: the counters printed at the end are read through it after the run
    // has changed them.
    SimSettings &s = sim_machine()->settings;
    s.dos_version = o.version;
    s.errorlevel_offset = o.offset;
    s.noise_seed = o.noise_seed;
    s.decoy_offset = (uint16_t)o.decoy_offset;
    s.decoy_commands = (uint16_t)o.decoy_commands;
    s.stub_offset = (uint16_t)o.stub_offset;
    s.stub_constant = (uint8_t)o.stub_constant;
    s.xms_installed = o.xms;
    s.ems_installed = o.ems;
    s.shell_swap = o.swap;

    install_files(&o);
    char argv0[256];
    // The path found here, not the one typed, is what gets run and what print_table opens
    // afterwards.
    if (!sim_find_program(o.argv0, argv0, sizeof argv0)) fail("no program at %s", o.argv0);

    Segment primary = make_primary(&o);
    bool four_dos = o.four_dos.where != SIM_FOUR_DOS_NONE;
    if (four_dos)
        sim_four_dos_store_level((uint16_t)o.errorlevel);
    else
        sim_store_errorlevel(primary, (uint32_t)AFTER_EVERY_COMMAND, (uint8_t)o.errorlevel);
    // Taken once the primary has its memory, so that the comparison at the end concerns only what
    // the run itself allocated.
    Segment free_before = s.next_free;

    fflush(stdout);
    uint64_t seen_before = 0;
    // The primary is swapped out before the program starts and back in after it ends, as a shell
    // does around a command. The digest is taken between swap-out and start, so it covers the
    // state the program could meet.
    if (four_dos) {
        sim_four_dos_swap_out();
        seen_before = sim_four_dos_digest();
    } else {
        sim_swap_out(primary);
    }
    int code = sim_run_program(argv0, o.tail, primary, -1, -1);
    // What 4DOS finds when it swaps back in.
    bool four_dos_unchanged = four_dos && sim_four_dos_digest() == seen_before;
    // The digest has been compared by now; storing the exit code any earlier would make an
    // untouched 4DOS look changed. A negative code means there is no exit code to store, and the
    // errorlevel keeps the value it had.
    if (four_dos) {
        sim_four_dos_swap_in();
        if (code >= 0) sim_four_dos_store_level((uint16_t)code);
    } else {
        sim_swap_in(primary);
        if (code >= 0) sim_store_errorlevel(primary, (uint32_t)AFTER_EVERY_COMMAND, (uint8_t)code);
    }

    FILE *out = stdout;
    if (o.report) {
        out = fopen(o.report, "w");
        if (!out) fail("cannot write %s", o.report);
    } else {
        fputs("\n--- dossim: the machine after the run ---\n", out);
    }
    fprintf(out, "exit code: %d\n", code);
    if (four_dos)
        fprintf(out, "errorlevel: %u in 4DOS's word\n", (unsigned)sim_four_dos_level());
    else if (s.errorlevel_offset == SIM_NO_OFFSET)
        fprintf(out, "errorlevel: none\n");
    else
        fprintf(out, "errorlevel: %u at %04Xh\n",
                peek_byte(sim_image_segment(primary), (uint16_t)s.errorlevel_offset),
                (unsigned)s.errorlevel_offset);
    print_environment(out, primary);
    print_files(out);
    print_table(out, argv0);
    fprintf(out, "commands run: %u\n", (unsigned)s.commands_run);
    fprintf(out, "XMS reads: %u\n", (unsigned)s.xms_reads);
    // The log holds SIM_OUTPUT_LOG entries, while the count of programs goes on beyond that. The
    // precision limits printing to the entries filled, and "..." tells that more programs ran than
    // were logged.
    unsigned logged = s.programs_started < SIM_OUTPUT_LOG ? s.programs_started : (unsigned)SIM_OUTPUT_LOG;
    fprintf(out, "program outputs: %.*s%s\n", (int)logged, s.outputs,
            logged < s.programs_started ? "..." : "");
    fprintf(out, "EMS reads: %u\n", (unsigned)s.ems_reads);
    fprintf(out, "4DOS queries: %u\n", (unsigned)s.four_dos_queries);
    if (four_dos) fprintf(out, "4DOS state: %s\n", four_dos_unchanged ? "unchanged" : "changed");
    fprintf(out, "memory: %s\n", s.next_free == free_before ? "all freed" : "not freed");
    if (out != stdout) fclose(out);

    // Comes last because the file list and the table above are read from this folder.
    remove_temporary_dir();
    // Without an exit code dossim ends with 125, as fail does. A program may return 125 too; the
    // report's "exit code" line tells the two apart, being negative in the first case.
    return code < 0 ? 125 : code;
}
