// The DOS services of the simulated machine that touch files and the console.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "services/dos_services.h"
#include "sim_machine.h"

// DOS keeps local time; the simulated DOS uses UTC so that runs repeat.
static DosFileStamp stamp_of(time_t t) {
    struct tm tm;
    gmtime_r(&t, &tm);
    DosFileStamp stamp;
    stamp.time = (uint16_t)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    stamp.date = (uint16_t)((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    return stamp;
}

static time_t time_of(const DosFileStamp *stamp) {
    struct tm tm = {};
    tm.tm_sec = (stamp->time & 0x1F) * 2;
    tm.tm_min = stamp->time >> 5 & 0x3F;
    tm.tm_hour = stamp->time >> 11;
    tm.tm_mday = stamp->date & 0x1F;
    tm.tm_mon = (stamp->date >> 5 & 0x0F) - 1;
    tm.tm_year = (stamp->date >> 9) + 80;
    return timegm(&tm);
}

int get_file_stamp(int handle, DosFileStamp *stamp) {
    struct stat st;
    if (fstat(handle, &st) != 0) return 0;
    *stamp = stamp_of(st.st_mtime);
    return 1;
}

int set_file_stamp(int handle, const DosFileStamp *stamp) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_of(stamp);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return futimens(handle, times) == 0 ? 1 : 0;
}

int read_key_no_echo(void) {
    unsigned char c;
    return read(0, &c, 1) == 1 ? c : 0;
}

// Handle 1 is the host's descriptor 1: the simulated interpreter runs inside
// this process and its programs inherit it.
int output_to_nul(void) {
    int saved = dup(1);
    if (saved < 0) return -1;
    int nul = open("/dev/null", O_WRONLY);
    if (nul >= 0) {
        int moved = dup2(nul, 1);
        close(nul);
        if (moved >= 0) return saved;
    }
    close(saved);
    return -1;
}

int restore_output(int saved) {
    if (saved < 0) return 0;
    // What the simulated interpreter printed in this process goes to NUL too.
    fflush(stdout);
    bool restored = !sim_machine()->settings.output_restore_refused && dup2(saved, 1) >= 0;
    close(saved);
    return restored ? 0 : -1;
}
