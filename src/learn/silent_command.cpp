#include <stdio.h>

#include "learn/learning.h"

COLD_DATA static const char OUTPUT_LOST[] = "Fail to restore output\n";

COLD int run_silently(const char *text) {
    fflush(stdout);
    int saved = output_to_nul();
    int result = run_command(text);
    if (restore_output(saved) < 0) give_up(OUTPUT_LOST, text);
    return result;
}
