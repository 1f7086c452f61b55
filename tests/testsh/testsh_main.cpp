// TESTSH.COM: a small command interpreter for the DOSBox tests, which behaves
// as ERRSTASH expects of a DOS interpreter: it is its own parent while it
// runs, keeps its errorlevel in one byte of its segment, runs `A | B` through
// a file, and reads its variables from its environment block in DOS memory.
//
//   TESTSH /C command line      runs one line, then ends
//   TESTSH FILE                 runs the lines of FILE
//   TESTSH                      runs the lines of its standard input
//
// Its exit code is its errorlevel at the end. When TESTSH_LOG names a file,
// every /C line is appended to it (the benchmark counts them), and every line
// of a batch file after two blanks; TESTSH_BLOCK shrinks its memory block (see
// chosen_block_paragraphs); TESTSH_EL=0 and TESTSH_STUB play an interpreter swapped
// out of conventional memory (errorlevel_byte.h, stub_byte.h); TESTSH_XMS
// lays it out as FreeCOM's XMS-swap build (xms_swap.h), TESTSH_SVARCOM as
// SvarCOM's resident module and its child (svarcom_rmod.h); TESTSH_4DOS
// makes it answer as 4DOS 7.50 does (fourdos_shell.h); TESTSH_STD makes the
// XMS and EMS drivers return to its programs with the direction flag set
// (foreign_direction.h). With TESTSH_BLANK set, a /C line prints a blank
// line on standard output before it runs, as the COMMAND.COM of MS-DOS 2.0
// and FreeCOM 0.79a do. TESTSH_QUOTES=SVARCOM reads lines and runs /C pipes
// as SvarCOM does (quote_mangling.h); TESTSH_LINES bounds the /C lines a
// log may hold (line_limit.h); TESTSH_CHILD_EL gives the TESTSHs it starts
// another errorlevel offset than its own (child_offset.h); TESTSH_FARJMP
// puts a far jump into its own segment where its exec returns
// (marked_exec.h). TESTSH_TAIL keeps the DOS 3.0 tail behind its strings,
// TESTSH_BARE only the strings set after it (own_environment.h). With
// TESTSH_FCB_NAMES set, its /C line and batch files run, as MS-DOS 2.0's
// COMMAND.COM, only programs and batch files named without a folder (NAME,
// X:NAME; run_line.cpp). Batch files read their lines as COMMAND.COM does,
// with IF, GOTO, SET NAME=VALUE and CALL (batch_line.h); TESTSH_CALL_RESETS
// makes CALL set the errorlevel to 0, as FreeCOM's does.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "child_offset.h"
#include "command_stages.h"
#include "dos_calls.h"
#include "errorlevel_byte.h"
#include "foreign_direction.h"
#include "fourdos_shell.h"
#include "line_limit.h"
#include "marked_exec.h"
#include "own_environment.h"
#include "quote_mangling.h"
#include "run_line.h"
#include "script.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "stub_byte.h"
#include "svarcom_rmod.h"
#include "xms_swap.h"

enum {
    // The whole segment: the programs TESTSH runs then load above it, so a
    // learner that scans it sees TESTSH's memory and nothing of theirs.
    SEGMENT_PARAGRAPHS = 0x1000,
    TAIL_BYTES = 127
};

static char tail[TAIL_BYTES + 1];

static void set_parent(Segment parent)
{
    poke_byte(own_psp(), PSP_PARENT, (uint8_t)parent);
    poke_byte(own_psp(), PSP_PARENT + 1, (uint8_t)(parent >> 8));
}

// The command tail as DOS left it, quotes and all, before anything can use
// the PSP's second half as its disk transfer area.
static void copy_command_tail(void)
{
    uint16_t length = peek_byte(own_psp(), PSP_COMMAND_TAIL);
    if (length > TAIL_BYTES)
        length = TAIL_BYTES;
    for (uint16_t i = 0; i < length; ++i)
        tail[i] = (char)peek_byte(own_psp(), (uint16_t)(PSP_COMMAND_TAIL + 1 + i));
    tail[length] = '\0';
    char *return_at = strchr(tail, '\r');
    if (return_at)
        *return_at = '\0';
}

void log_command_line(const char *indent, const char *text)
{
    char path[PATH_TEXT_MAX + 1];
    if (!find_variable("TESTSH_LOG", path, (int)sizeof path))
        return;
    FILE *log = fopen(path, "r+b");
    if (!log)
        log = fopen(path, "wb");
    if (!log)
        return;
    fseek(log, 0, SEEK_END);
    fprintf(log, "%s%s\r\n", indent, text);
    fclose(log);
}

static void run_tail(void)
{
    char *text = tail + (skip_blanks(tail) - tail);
    if (text[0] == switch_character() && (text[1] == 'C' || text[1] == 'c')) {
        if (line_limit_reached()) {
            printf("testsh: TESTSH_LINES command lines have run\n");
            set_errorlevel(1);
            return;
        }
        log_command_line("", skip_blanks(text + 2));
        char blank[2];
        if (find_variable("TESTSH_BLANK", blank, (int)sizeof blank))
            printf("\n");
        run_c_line(text + 2);
        run_chained_batch();
        return;
    }
    if (*text == '\0') {
        if (!run_script(0))
            set_errorlevel(1);
        return;
    }
    char *end = text;
    while (*end && !is_blank(*end))
        ++end;
    *end = '\0';
    if (!run_script(text))
        set_errorlevel(1);
}

// The whole segment, unless TESTSH_BLOCK (hexadecimal paragraphs) asks for
// less: then as little as TESTSH needs, like the resident part of a real
// COMMAND.COM, so that a test can see what a learner meets when the
// programs load inside the segment it scans.
static uint16_t chosen_block_paragraphs(void)
{
    char text[PATH_TEXT_MAX + 1];
    if (!find_variable("TESTSH_BLOCK", text, (int)sizeof text))
        return SEGMENT_PARAGRAPHS;
    uint16_t needed = block_paragraphs(own_psp());
    long asked = strtol(text, 0, 16);
    if (asked > SEGMENT_PARAGRAPHS)
        return SEGMENT_PARAGRAPHS;
    return asked > needed ? (uint16_t)asked : needed;
}

// The parent TESTSH had, which it gives back when it ends.
static Segment parent;

static void end_layouts(void)
{
    end_fourdos_shell();
    end_svarcom_rmod();
    end_xms_swap();
    set_parent(parent);
}

void end_testsh(uint8_t code)
{
    end_layouts();
    exit(code);
}

int main(int, char **)
{
    copy_command_tail();
    if (dos_resize_block(own_psp(), chosen_block_paragraphs()) < 0) {
        printf("testsh: needs a whole 64 KiB segment\n");
        return 1;
    }
    if (!take_own_environment())
        printf("testsh: no memory for a bigger environment\n");
    if (!choose_errorlevel_offset() || !pass_child_offset() || !choose_stub() || !choose_quote_rule())
        return 1;
    choose_foreign_direction();
    choose_far_jump_exec();
    parent = peek_word(own_psp(), PSP_PARENT);
    set_parent(own_psp());
    if (!start_xms_swap()) {
        set_parent(parent);
        return 1;
    }
    if (!start_svarcom_rmod(parent)) {
        end_xms_swap();
        set_parent(parent);
        return 1;
    }
    if (!start_fourdos_shell(parent)) {
        end_svarcom_rmod();
        end_xms_swap();
        set_parent(parent);
        return 1;
    }
    drop_strings_through("TESTSH_BARE");
    run_tail();
    end_layouts();
    return errorlevel();
}
