#include "sim_interpreter.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "command_stages.h"
#include "services/dos_layout.h"
#include "sim_batch.h"
#include "sim_files.h"
#include "sim_launcher.h"
#include "sim_machine.h"

#undef fopen
#undef remove
#undef getenv

static const char BAD_COMMAND[] = "Bad command or file name\n";
static const char FILE_NOT_FOUND[] = "File not found\n";
static const char SYNTAX_ERROR[] = "Syntax error\n";
static const char PATH_NOT_FOUND[] = "Path not found\n";

enum {
    SIM_MAX_STAGES = 8,
    SIM_LINE_MAX = 126  // a command tail's text
};

Segment sim_make_interpreter(const uint8_t *env, uint16_t env_length, uint16_t env_paragraphs) {
    Segment env_block = sim_make_environment(env_paragraphs, env, env_length, 0);
    if (!env_block) return 0;
    Segment psp = sim_make_psp(sim_interpreter_paragraphs(), 0, env_block);
    if (psp) {
        sim_set_block_owner(env_block, psp);
        *sim_address(psp, PSP_PARENT) = (uint8_t)psp;
        *sim_address(psp, PSP_PARENT + 1) = (uint8_t)(psp >> 8);
    }
    if (!psp || !sim_make_image(psp)) {
        sim_free(env_block);
        return 0;
    }
    return psp;
}

void sim_fill_noise(Segment interpreter, uint32_t seed, uint32_t command) {
    if (seed == 0) return;
    interpreter = sim_image_segment(interpreter);
    // xorshift32 from a state mixed from both numbers; never zero.
    uint32_t state = seed * 2654435761u ^ (command + 1) * 2246822519u;
    if (state == 0) state = 1;
    uint16_t first;
    uint32_t end;
    sim_image_data(&first, &end);
    for (uint32_t offset = first; offset < end; ++offset) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        *sim_address(interpreter, (uint16_t)offset) = (uint8_t)(state >> 24);
    }
}

void sim_set_stub(Segment interpreter, int previous_code) {
    const SimSettings &s = sim_machine()->settings;
    if (s.stub_offset != 0)
        *sim_address(interpreter, s.stub_offset) =
            previous_code >= 0 ? (uint8_t)previous_code : s.stub_constant;
}

int32_t sim_errorlevel_offset(Segment interpreter) {
    const SimSettings &s = sim_machine()->settings;
    return s.comspec_offset_set && interpreter != s.primary ? s.comspec_offset : s.errorlevel_offset;
}

void sim_store_errorlevel(Segment interpreter, uint32_t command, uint8_t level) {
    const SimSettings &s = sim_machine()->settings;
    int32_t offset = sim_errorlevel_offset(interpreter);
    interpreter = sim_image_segment(interpreter);
    if (offset != SIM_NO_OFFSET) *sim_address(interpreter, (uint16_t)offset) = level;
    if (command < s.decoy_commands) *sim_address(interpreter, s.decoy_offset) = level;
}

static int open_in_sandbox(const char *dos_path, int flags) {
    char host[4096];
    if (!sim_host_path(dos_path, host, sizeof host)) return -1;
    return open(host, flags, 0644);
}

static void remove_in_sandbox(const char *dos_path) {
    char host[4096];
    if (sim_host_path(dos_path, host, sizeof host)) unlink(host);
}

// The program or batch file a command names, as the interpreter finds it:
// under fcb_names, as MS-DOS 2.0's COMMAND.COM reads the name into an FCB (a
// drive and a name), a name with a folder finds nothing.
static bool find_command(const char *name, char *path, size_t size) {
    if (sim_machine()->settings.fcb_names && strpbrk(name, "\\/")) return false;
    return sim_find_program(name, path, size);
}

// The stage's own redirections win over the pipe, as in DOS. Its standard
// error goes where "2>" sends it for as long as it runs. The program's exit
// code, or -1 when it did not run.
static int run_stage(Segment interpreter, uint32_t command, const CommandStage *stage,
                     int pipe_in, int pipe_out) {
    int input = pipe_in, output = pipe_out;
    int own_input = -1, own_output = -1, own_errors = -1;
    // SvarCOM's resident part runs the program whatever it could not open,
    // that handle left as it was.
    bool strict = sim_machine()->settings.quote_rule == QUOTES_KEEP_OPERATORS;
    if (stage->input[0]) {
        own_input = open_in_sandbox(stage->input, O_RDONLY);
        if (own_input >= 0) {
            input = own_input;
        } else if (strict) {
            fputs(FILE_NOT_FOUND, stderr);
            return -1;
        }
    }
    if (stage->output[0]) {
        int flags = O_WRONLY | O_CREAT | (stage->append_output ? O_APPEND : O_TRUNC);
        own_output = open_in_sandbox(stage->output, flags);
        if (own_output >= 0 || strict) output = own_output;
    }
    if (stage->errors[0]) own_errors = open_in_sandbox(stage->errors, O_WRONLY | O_CREAT | O_TRUNC);
    char path[256];
    int code = -1;
    if (strict && ((output < 0 && stage->output[0]) || (own_errors < 0 && stage->errors[0]))) {
        fputs(FILE_NOT_FOUND, stderr);
    } else if (!find_command(stage->program, path, sizeof path)) {
        fputs(BAD_COMMAND, stderr);
    } else {
        int saved_errors = -1;
        if (own_errors >= 0) {
            fflush(stderr);
            saved_errors = dup(2);
            dup2(own_errors, 2);
        }
        sim_swap_out(interpreter);
        code = sim_run_program(path, stage->tail, interpreter, input, output);
        sim_swap_in(interpreter);
        if (saved_errors >= 0) {
            fflush(stderr);
            dup2(saved_errors, 2);
            close(saved_errors);
        }
        if (code >= 0) sim_store_errorlevel(interpreter, command, (uint8_t)code);
    }
    if (own_input >= 0) close(own_input);
    if (own_output >= 0) close(own_output);
    if (own_errors >= 0) close(own_errors);
    return code;
}

// Every stage is read before any runs: a line with a mistake runs nothing.
static int read_line(const char *text, CommandStage *stages, QuoteRule rule) {
    char line[SIM_LINE_MAX + 1];
    if (strlen(text) > SIM_LINE_MAX) return -1;
    strcpy(line, text);
    char *pieces[SIM_MAX_STAGES];
    int count = split_pipeline(line, pieces, SIM_MAX_STAGES, rule);
    const char *problem;
    for (int i = 0; i < count; ++i)
        if (!parse_stage(pieces[i], &stages[i], &problem, rule)) return -1;
    if (rule == QUOTES_KEEP_NOTHING && count > 1) move_redirections_to_pipe_ends(stages, count);
    return count;
}

// The value of NAME in the interpreter's environment; false when unset.
static bool interpreter_variable(Segment interpreter, const char *name, char *value, size_t size) {
    const char *strings = (const char *)sim_address(peek_word(interpreter, PSP_ENVIRONMENT), 0);
    size_t length = strlen(name);
    for (const char *p = strings; *p; p += strlen(p) + 1) {
        if (strncmp(p, name, length) == 0 && p[length] == '=') {
            snprintf(value, size, "%s", p + length + 1);
            return true;
        }
    }
    return false;
}

// SvarCOM's pipe file, made as DOS function 5Ah makes one: eight capitals
// no file in the folder holds yet, in TEMP's folder or else the current
// directory (the root). Open for writing, or -1 when it cannot be made.
static int create_kept_pipe_file(Segment interpreter) {
    char folder[128];
    if (!interpreter_variable(interpreter, "TEMP", folder, sizeof folder) || !folder[0])
        strcpy(folder, "\\");
    size_t length = strlen(folder);
    if (folder[length - 1] != '\\') snprintf(folder + length, sizeof folder - length, "\\");
    for (uint32_t n = 0; n < 100000; ++n) {
        char path[160];
        char name[9];
        uint32_t rest = n;
        for (int i = 7; i >= 0; --i, rest /= 26) name[i] = (char)('A' + rest % 26);
        name[8] = 0;
        snprintf(path, sizeof path, "%s%s", folder, name);
        int file = open_in_sandbox(path, O_WRONLY | O_CREAT | O_EXCL);
        if (file >= 0 || errno != EEXIST) return file;
    }
    return -1;
}

void sim_interpret(Segment interpreter, uint32_t command, const char *text, bool c_line) {
    static CommandStage stages[SIM_MAX_STAGES];
    QuoteRule rule = (QuoteRule)sim_machine()->settings.quote_rule;
    int count = read_line(text, stages, rule);
    if (count < 0) {
        fputs(SYNTAX_ERROR, stderr);
        return;
    }
    char batch[256];
    if (count == 1 && find_command(stages[0].program, batch, sizeof batch) &&
        sim_is_batch_file(batch)) {
        sim_run_batch(interpreter, command, batch);
        return;
    }
    // SvarCOM's transient part ends once the first program of its /C line
    // has run, before the stage that waits: that program's output stays in
    // the pipe's file.
    if (c_line && count > 1 && rule == QUOTES_KEEP_NOTHING) {
        int kept = create_kept_pipe_file(interpreter);
        if (kept < 0) {
            fputs(PATH_NOT_FOUND, stderr);
            return;
        }
        run_stage(interpreter, command, &stages[0], -1, kept);
        close(kept);
        return;
    }
    // Two pipe files taking turns, named after this interpreter so that a
    // nested one does not clash.
    char pipe_name[2][32];
    for (int i = 0; i < 2; ++i)
        snprintf(pipe_name[i], sizeof pipe_name[i], "\\PIPE%04X.$$%d", interpreter, i + 1);
    int pipe_in = -1;
    int code = -1;
    for (int i = 0; i < count; ++i) {
        int pipe_out = -1;
        const char *out_name = pipe_name[i % 2];
        if (i + 1 < count) pipe_out = open_in_sandbox(out_name, O_WRONLY | O_CREAT | O_TRUNC);
        sim_set_stub(interpreter, i > 0 ? code : -1);
        code = run_stage(interpreter, command, &stages[i], pipe_in, pipe_out);
        if (pipe_in >= 0) {
            close(pipe_in);
            remove_in_sandbox(pipe_name[(i + 1) % 2]);
        }
        pipe_in = -1;
        if (pipe_out >= 0) {
            close(pipe_out);
            pipe_in = open_in_sandbox(out_name, O_RDONLY);
        }
    }
    sim_set_stub(interpreter, -1);
}

// Function 4Bh, simulated. The simulated DOS knows one interpreter: whatever
// run_command names is started as COMMAND.COM, as long as its file exists.
int exec_program(const char *path, Segment environment, const uint8_t *command_tail) {
    char found[256];
    if (!sim_find_program(path, found, sizeof found)) return -1;

    uint8_t length = command_tail[0];
    if (length > 126) return -1;
    char text[128];
    memcpy(text, command_tail + 1, length);
    text[length] = 0;
    const char *p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (p[0] != sim_machine()->settings.switch_char || (p[1] != 'c' && p[1] != 'C')) {
        fprintf(stderr, "dossim: only COMMAND /C is simulated\n");
        return 0;
    }
    p += 2;

    // DOS copies the block for the program: here the whole of it.
    uint16_t paragraphs = peek_word((Segment)(environment - 1), MCB_SIZE);
    Segment interpreter = sim_make_interpreter(sim_address(environment, 0),
                                               (uint16_t)(paragraphs * PARAGRAPH), paragraphs);
    if (!interpreter) return -1;
    // Kept aside: an errorlevel offset may well lie on the PSP's own fields.
    Segment env_block = peek_word(interpreter, PSP_ENVIRONMENT);
    // DOS copies the whole tail area, whatever follows the carriage return.
    SimSettings &s = sim_machine()->settings;
    memcpy(sim_address(interpreter, PSP_COMMAND_TAIL), command_tail, COMMAND_TAIL_AREA);
    memcpy(s.last_command_tail, command_tail, COMMAND_TAIL_AREA);

    uint32_t command = s.commands_run++;
    sim_fill_noise(interpreter, s.noise_seed, command);
    sim_store_errorlevel(interpreter, command, 0);
    sim_set_stub(interpreter, -1);
    sim_interpret(interpreter, command, p, true);
    sim_release_image(interpreter);
    sim_free(env_block);
    return 0;
}
