#include <stdio.h>

#include "learn/learning.h"

static const char OUTPUT_LOST[] = "Fail to restore output\n";

int run_silently(const char *text) {
    fflush(stdout);
    int saved = output_to_nul();
    int result = run_command(text);
    if (restore_output(saved) < 0) give_up(OUTPUT_LOST, text);
    return result;
}
