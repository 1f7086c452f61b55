// CURDIRS.COM: prints the current directory of drives C: and D: and the
// current drive ("C:\SUB D:\ C:"), as DOS keeps them for every program, so
// that a test sees what a program left them at.
#include <stdio.h>

#include "services/dos_services.h"

int main(int, char **)
{
    for (int drive = 3; drive <= 4; ++drive) {
        char folder[64];
        if (drive_directory(drive, folder) != 0)
            folder[0] = '?', folder[1] = '\0';
        printf("%c:\\%s ", 'A' + drive - 1, folder);
    }
    printf("%c:\n", 'A' + current_drive());
    return 0;
}
