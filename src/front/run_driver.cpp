#include <stdio.h>

#include "front/clear_command.h"
#include "front/run_driver.h"
#include "front/run_options.h"
#include "front/usage.h"
#include "identity/shell_identity.h"
#include "learn/learning.h"
#include "learn/learning_protocol.h"
#include "setenv/environment_block.h"
#include "support/eprintf.h"
#include "table/address_table.h"

static const char REPORT_FORMAT[] = "errorlevel=(%u->%u)";
static const char NO_SHELL_FOUND[] = "Command interpreter not found\n";

// In static storage (services/dos_services.h); read_owning_shell fills it.
NOT_CLEARED static ShellImage image;

uint16_t run_program(int argc, char **argv) {
    const RunOptions &options = parse_command_line(argc, argv);
    if (options.show_usage) {
        print_usage(program_path(argc, argv));
        return 0;
    }
    // The clear, learning and the copies' scan and filter are cold code
    // (services/dos_services.h), read in first.
    if (options.clear) {
        clear_command(load_cold_code(argc, argv));
        return 0;
    }

    // The identity room says which reader applies; the table and learning
    // serve the interpreters that keep their errorlevel in one byte.
    int level = read_owning_shell(&image);
    // Without an interpreter there is neither an errorlevel to read nor an
    // environment to write; stop before touching anything.
    if (level == NO_SHELL) {
        eprintf("%s", NO_SHELL_FOUND);
        return 1;
    }
    if (options.child) {
        // A copy that only ends with its value runs none.
        if (options.out_path[0]) load_cold_code(argc, argv);
        return run_learning_copy(&options, &image);
    }
    uint16_t hint = 0;
    if (level == BY_TABLE) level = read_through_table(&image, &hint);
    if (level == NOT_IN_TABLE) level = learn_errorlevel(load_cold_code(argc, argv), &image, hint);
    if (level < 0) {
        eprintf("%s", level == REFUSED ? NOT_LOCATED : NOT_READ);
        return 1;
    }

    // 16-bit arithmetic; the shell keeps the low byte, so 3 - 5 gives 254.
    uint16_t code = options.exit_fixed ? (uint16_t)options.exit_value
                                       : (uint16_t)(level + options.exit_adjust);
    if (!options.no_setenv) store_level_variable(image.shell, options.env_name, (uint8_t)level, image.env_pointer_at);
    if (!options.quiet) printf(REPORT_FORMAT, (unsigned)(level & 0xFF), (unsigned)(code & 0xFF));
    return code;
}
