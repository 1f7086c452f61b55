#include <stdio.h>

#include "learn/learning.h"

int run_silently(const char *text) {
    fflush(stdout);
    int saved = output_to_nul();
    int result = run_command(text);
    restore_output(saved);
    return result;
}
