// ERRSTASH.COM: the DOS program around the run driver.
#include "dos_runtime.h"
#include "front/run_driver.h"

int main(int argc, char **argv) { return run_program(argc, argv) & 0xFF; }
