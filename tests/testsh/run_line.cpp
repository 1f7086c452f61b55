#include "run_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "command_stages.h"
#include "dos_calls.h"
#include "errorlevel_byte.h"
#include "foreign_direction.h"
#include "fourdos_shell.h"
#include "marked_exec.h"
#include "own_environment.h"
#include "quote_mangling.h"
#include "script.h"
#include "services/dos_services.h"
#include "standard_handles.h"
#include "stub_byte.h"
#include "svarcom_rmod.h"
#include "variable_expansion.h"
#include "xms_swap.h"

enum {
    PIPE_STAGES_MAX = 4,
    PROGRAM_PATH_MAX = PATH_TEXT_MAX + 4,
    // The strings TESTSH was given plus ENVIRONMENT_ROOM, and the path.
    ENVIRONMENT_COPY_MAX = 4096,
    EXPANDED_TEXT_MAX = 255
};

static uint8_t environment_copy[ENVIRONMENT_COPY_MAX];

static char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Whether `line` starts with the script command `word`, in any case, followed
// by a blank or the end.
static int starts_with_word(const char *line, const char *word)
{
    while (*word) {
        if (upper(*line++) != *word++)
            return 0;
    }
    return *line == '\0' || is_blank(*line);
}

static int exists(const char *path)
{
    uint16_t attributes;
    return file_attributes(path, &attributes) == 0;
}

// The name as given; without an extension, NAME.COM, NAME.EXE, then NAME.BAT.
int find_program(const char *name, char *path)
{
    const char *base = name;
    for (const char *p = name; *p; ++p) {
        if (*p == '\\' || *p == ':')
            base = p + 1;
    }
    strcpy(path, name);
    if (strchr(base, '.'))
        return exists(path);
    size_t length = strlen(path);
    strcpy(path + length, ".COM");
    if (exists(path))
        return 1;
    strcpy(path + length, ".EXE");
    if (exists(path))
        return 1;
    strcpy(path + length, ".BAT");
    return exists(path);
}

int is_batch_file(const char *path)
{
    size_t length = strlen(path);
    return length >= 4 && strcmp(path + length - 4, ".BAT") == 0;
}

// Names for the two sides of the pipes of this copy of TESTSH, unique among
// the copies that run nested: its PSP segment is in them.
static void pipe_file_name(char *name, int which)
{
    sprintf(name, "\\TS%04X.$P%d", (unsigned)own_psp(), which);
}

// Set while the line after /C or a line of a batch file runs: the lines an
// interpreter is given, where TESTSH_FCB_NAMES applies (a script file's
// lines are the test's own).
static int given_line;

// TESTSH_FCB_NAMES: MS-DOS 2.0's COMMAND.COM reads a command's name into an
// FCB, a drive and a name, so that a program or batch file named with a
// folder is none it can run.
static int refused_for_its_folder(const char *name)
{
    char set[2];
    if (!given_line || !find_variable("TESTSH_FCB_NAMES", set, (int)sizeof set) ||
        (!strchr(name, '\\') && !strchr(name, '/')))
        return 0;
    printf("Bad command or file name\n");
    return 1;
}

// Runs one program with its standard handles pointed as `command` and the
// pipe ask (null: left alone); its exit code goes to the errorlevel byte.
// 1 when it ran.
static int run_stage(const CommandStage *command, const char *pipe_input, const char *pipe_output)
{
    char path[PROGRAM_PATH_MAX + 1];
    if (refused_for_its_folder(command->program))
        return 0;
    if (!find_program(command->program, path)) {
        printf("testsh: cannot run %s\n", command->program);
        return 0;
    }
    // A batch file takes the place of the lines that named it, as in
    // COMMAND.COM; one in a pipe is not run.
    for (char *p = path; *p; ++p)
        *p = upper(*p);
    if (is_batch_file(path)) {
        if (pipe_input || pipe_output) {
            printf("testsh: cannot run %s in a pipe\n", path);
            return 0;
        }
        chain_to_batch(path);
        return 1;
    }
    const char *input = command->input[0] ? command->input : pipe_input;
    const char *output = command->output[0] ? command->output : pipe_output;
    FileUse output_use = command->output[0] && command->append_output ? APPEND_FILE : CREATE_FILE;
    const char *failed = 0;
    SavedHandles handles;
    keep_handles(&handles);
    fflush(0);
    // SvarCOM's resident part runs the program whatever it could not open,
    // that handle left as it was.
    int strict = quote_rule() == QUOTES_KEEP_OPERATORS;
    if (input && !redirect_handle(&handles, STANDARD_INPUT, input, READ_FILE) && strict)
        failed = input;
    if (!failed && output && !redirect_handle(&handles, STANDARD_OUTPUT, output, output_use) && strict)
        failed = output;
    if (!failed && command->errors[0] && !redirect_handle(&handles, STANDARD_ERROR, command->errors, CREATE_FILE) &&
        strict)
        failed = command->errors;
    int ran = 0;
    if (!failed) {
        // Static, as the stage below: TESTSH's stack is the 1536 bytes that
        // every program of platform/dos gets, and a batch file's line runs a
        // few calls deeper than a /C line.
        static uint8_t tail[TAIL_TEXT_MAX + 2];
        size_t length = strlen(command->tail);
        tail[0] = (uint8_t)length;
        memcpy(tail + 1, command->tail, length);
        tail[length + 1] = '\r';
        uint16_t environment_length = copy_environment(environment_copy, sizeof environment_copy, path);
        swap_out_for_program();
        svarcom_before_program();
        fourdos_before_program();
        direction_before_program();
        ran = environment_length &&
              (svarcom_runs_programs()
                   ? exec_program_through(svarcom_exec, path, environment_copy, environment_length, tail)
                   : marked_exec_program(path, environment_copy, environment_length, tail)) == 0;
        direction_after_program();
        fourdos_after_program();
        swap_in_after_program();
        svarcom_after_program();
        if (ran)
            keep_exit_code();
    }
    restore_handles(&handles);
    if (failed)
        printf("testsh: cannot open %s\n", failed);
    else if (!ran)
        printf("testsh: cannot run %s\n", path);
    return ran;
}

// Set while the line after /C runs.
static int c_line;

static void run_pipeline(char *line)
{
    char *stages[PIPE_STAGES_MAX];
    QuoteRule rule = quote_rule();
    int count = split_pipeline(line, stages, PIPE_STAGES_MAX, rule);
    if (count < 0) {
        printf("testsh: bad pipe\n");
        return;
    }
    // Every stage is read before any runs: a line with a mistake runs nothing.
    static CommandStage commands[PIPE_STAGES_MAX];
    for (int i = 0; i < count; ++i) {
        const char *problem;
        if (!parse_stage(stages[i], &commands[i], &problem, rule)) {
            printf("testsh: %s\n", problem);
            return;
        }
    }
    char pipe_files[2][PATH_TEXT_MAX + 1];
    pipe_file_name(pipe_files[0], 0);
    pipe_file_name(pipe_files[1], 1);
    int last = count;
    if (rule == QUOTES_KEEP_NOTHING && count > 1) {
        move_redirections_to_pipe_ends(commands, count);
        if (c_line) {
            if (!make_kept_pipe_file(pipe_files[0])) {
                printf("testsh: cannot make a pipe file\n");
                return;
            }
            last = 1;
        }
    }
    for (int i = 0; i < last; ++i) {
        const char *input = i > 0 ? pipe_files[(i - 1) % 2] : 0;
        const char *output = i + 1 < count ? pipe_files[i % 2] : 0;
        stub_before_stage(i);
        if (!run_stage(&commands[i], input, output))
            break;
    }
    stub_before_stage(-1);
    if (last > 1) {
        remove(pipe_files[0]);
        remove(pipe_files[1]);
    }
}

// Variables as an interpreter expands them: the name in capitals, and
// ERRORLEVEL, when no variable has that name, for the byte itself.
// The buffers of an echo are static: a batch line runs them deeper on
// TESTSH's small stack, and nothing here is entered twice at once.
int lookup_variable(const char *name, char *value, int size)
{
    static char upper_name[NAME_TEXT_MAX + 1];
    size_t i = 0;
    for (; name[i] && i < NAME_TEXT_MAX; ++i)
        upper_name[i] = upper(name[i]);
    upper_name[i] = '\0';
    if (find_variable(upper_name, value, size))
        return 1;
    if (strcmp(upper_name, "ERRORLEVEL") != 0)
        return 0;
    sprintf(value, "%u", (unsigned)errorlevel());
    return 1;
}

// Set while a batch file's line runs, whose variables were expanded when
// it was read.
static int expanded_line;

static void echo(const char *text)
{
    static char expanded[EXPANDED_TEXT_MAX + 1];
    const char *word = skip_blanks(text);
    if (starts_with_word(word, "OFF") || starts_with_word(word, "ON")) {
        set_echo(word[1] == 'N' || word[1] == 'n');
        return;
    }
    if (*text)
        ++text;
    if (expanded_line) {
        printf("%s\n", text);
        return;
    }
    expand_variables(text, expanded, (int)sizeof expanded, lookup_variable);
    printf("%s\n", expanded);
}

static void seterr(const char *text)
{
    char *end;
    long value = strtol(text, &end, 10);
    if (end == text || *skip_blanks(end) != '\0' || value < 0 || value > 255) {
        printf("testsh: seterr takes a number from 0 to 255\n");
        return;
    }
    set_errorlevel((uint8_t)value);
}

void run_c_line(char *line)
{
    c_line = 1;
    given_line = 1;
    run_line(line);
    c_line = 0;
    given_line = 0;
}

void run_batch_line(char *line)
{
    given_line = 1;
    expanded_line = 1;
    run_line(line);
    expanded_line = 0;
    given_line = 0;
}

void run_line(char *line)
{
    line += skip_blanks(line) - line;
    if (starts_with_word(line, "REM"))
        return;
    if (starts_with_word(line, "ECHO")) {
        echo(line + 4);
    } else if (starts_with_word(line, "SETERR")) {
        seterr(line + 6);
    } else if (starts_with_word(line, "SET")) {
        if (*skip_blanks(line + 3) != '\0')
            printf("testsh: set only lists the variables\n");
        else
            list_variables();
    } else {
        run_pipeline(line);
    }
}
