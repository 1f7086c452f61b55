// EXITWITH.COM N [ARGUMENTS]: prints each argument in brackets on one line,
// then ends with exit code N, so that a test sets an errorlevel with a real
// program and sees how its arguments arrived.
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        printf("[%s]", argv[i]);
    printf("\n");
    return argc > 1 ? atoi(argv[1]) : 0;
}
