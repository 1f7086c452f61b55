// dossim: a simulated DOS machine for a person at a terminal.
#include <stdio.h>

int main(void) {
    fprintf(stderr, "dossim: not built yet\n");
    return 1;
}
