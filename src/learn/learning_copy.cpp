#include "learn/learning.h"
#include "learn/learning_protocol.h"

// The files a copy scans or filters into: cold code, which the driver has
// read in for such a copy.
COLD_ENTRY static void write_candidates(const RunOptions *options, const ShellImage *image) {
    uint8_t value = (uint8_t)options->test_value;
    if (!copy_under_marked_shell(image))
        write_lone_record(options->out_path, OTHER_INTERPRETER_RECORD);
    else if (!options->in_path[0])
        scan_candidates(image, value, options->out_path);
    else
        filter_candidates(image, value, options->in_path, options->out_path);
}

uint16_t run_learning_copy(const RunOptions *options, const ShellImage *image) {
    if (options->out_path[0]) write_candidates(options, image);
    if (options->exit_fixed) return (uint16_t)options->exit_value;
    return (uint16_t)(options->test_value + options->exit_adjust);
}
