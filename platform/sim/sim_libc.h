// Forced into every source of the host build of the program: the file and
// environment calls of the C library go through the simulated DOS, which
// maps DOS paths into the sandbox folder and reads variables from the
// program's environment block in simulated memory.
#ifndef ERRSTASH_PLATFORM_SIM_LIBC_H
#define ERRSTASH_PLATFORM_SIM_LIBC_H

#include <stdio.h>
#include <stdlib.h>

FILE *sim_fopen(const char *path, const char *mode);
int sim_remove(const char *path);
char *sim_getenv(const char *name);
int sim_fileno(FILE *stream);

#define fopen sim_fopen
#define remove sim_remove
#define getenv sim_getenv
#define fileno sim_fileno

#endif
