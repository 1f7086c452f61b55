#include <stdio.h>

#include "front/run_driver.h"
#include "front/run_options.h"
#include "learn/learning.h"
#include "shell/environment_block.h"
#include "support/eprintf.h"
#include "table/address_table.h"

static const char REPORT_FORMAT[] = "errorlevel=(%u->%u)";
static const char NO_SHELL[] = "Command interpreter not found\n";

// The learning driver's children: scan or filter the shell's memory for the
// test value, then end with the code the parent asked for.
static uint16_t run_child(const RunOptions *options, const ShellImage *image) {
    uint8_t value = (uint8_t)options->test_value;
    if (options->out_path[0]) {
        if (!options->in_path[0])
            scan_candidates(image, value, options->out_path);
        else
            filter_candidates(image, value, options->in_path, options->out_path);
    }
    if (options->exit_fixed) return (uint16_t)options->exit_value;
    return (uint16_t)(options->test_value + options->exit_adjust);
}

uint16_t run_program(int argc, char **argv) {
    RunOptions options = parse_command_line(argc, argv);
    if (options.show_usage) {
        print_usage(program_path(argc, argv));
        return 0;
    }
    if (options.clear) {
        clear_command(program_path(argc, argv));
        return 0;
    }

    ShellImage image;
    int level = lookup_errorlevel(&image);
    // Without an interpreter there is neither an errorlevel to read nor an
    // environment to write; stop before touching anything.
    if (image.shell == 0) {
        eprintf("%s", NO_SHELL);
        return 1;
    }
    if (options.child) return run_child(&options, &image);
    if (level < 0) level = learn_address(program_path(argc, argv), &image);

    // 16-bit arithmetic; the shell keeps the low byte, so 3 - 5 gives 254.
    uint16_t code = options.exit_fixed ? (uint16_t)options.exit_value
                                       : (uint16_t)(level + options.exit_adjust);
    if (!options.no_setenv) store_level_variable(image.shell, options.env_name, (uint8_t)level);
    if (!options.quiet) printf(REPORT_FORMAT, (unsigned)(level & 0xFF), (unsigned)(code & 0xFF));
    return code;
}
