// Whole runs on the simulated DOS for scenario tests: each run is a dossim
// process (which starts every simulated program as a process of its own), so
// exits, streams and exit codes are all real.
#ifndef ERRSTASH_TESTS_SIM_RUN_H
#define ERRSTASH_TESTS_SIM_RUN_H

#include <map>
#include <string>
#include <vector>

// What one dossim run left behind, read from its report.
struct SimRun {
    int exit_code = -1;                      // the program's
    std::string out, err;                    // the program's standard output and error
    std::vector<std::string> environment;    // the primary's strings afterwards
    std::string environment_tail;            // bytes after the list, \xHH escaped
    std::map<std::string, long> files;       // sandbox files (C:\ relative, D:\... on D:) and sizes
    std::string directories;                 // each drive's current directory: "C:\SUB D:\, current C:"
    int table_count = -1;                    // -1: no table found
    std::vector<std::string> table;          // slots in use, "7.10 02A3h", "fingerprint 1F2Eh"
    unsigned commands_run = 0;
    unsigned xms_reads = 0;                  // moves the programs made through the XMS driver
    // Where each program started had its standard output, in order: N NUL,
    // F a sandbox file (a pipe), C the console; the program itself first.
    std::string outputs;
    unsigned ems_reads = 0;                  // and through the EMS driver
    unsigned four_dos_queries = 0;           // int 2Fh AX=D44Dh calls
    std::string four_dos_state;              // a 4DOS-like primary's: "unchanged" or "changed"
    // A SvarCOM-like primary's respawn after the run: "ok " or "FAILED TO
    // LOAD ", then the text at its COMSPEC pointer.
    std::string svarcom_respawn;
    bool memory_freed = false;
    std::string report;                      // dossim's whole report
};

// A machine folder that outlives single runs (so a second run starts the
// executable the first one upgraded); removed with the object.
class SimMachineFolder {
public:
    SimMachineFolder();
    ~SimMachineFolder();
    SimMachineFolder(const SimMachineFolder &) = delete;
    SimMachineFolder &operator=(const SimMachineFolder &) = delete;

    // The host file behind a full DOS path of the sandbox (C: or D:).
    std::string host_path(const std::string &dos_path) const;
    // Puts the simulated ERRSTASH.COM at `dos_path` ahead of a run.
    void install_program(const std::string &dos_path = "C:\\ERRSTASH.COM") const;

    // dossim with `options` (see dossim --help), then the program's arguments.
    SimRun run(const std::vector<std::string> &options, const std::vector<std::string> &args,
               const std::string &input = "") const;

    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

// A run of "/+1,RESULT" after an errorlevel of 44, read at once under a
// shell read without the table (4DOS, SvarCOM): the report (44->45), exit
// code 45, RESULT=44 beside COMSPEC, no command line, the table and the
// program as shipped, the memory freed.
void expect_44_read_at_once(const SimRun &run, const SimMachineFolder &machine);

// A run refused at once under a shell read without the table (4DOS on
// disk, a SvarCOM with a mark wrong): "Unable to locate errorlevel address"
// (or `message`: a driver that refused 4DOS's word), exit code 1, no report, the primary's environment as dossim made it
// (COMSPEC alone), no command line, nothing left in the sandbox but the
// program and the interpreter, the program as shipped, its memory freed.
void expect_refused_at_once(const SimRun &run, const SimMachineFolder &machine,
                            const char *message = "Unable to locate errorlevel address\r\n");

std::string read_host_file(const std::string &path);
void write_host_file(const std::string &path, const std::string &bytes);

// A DOS path of exactly `length` characters naming ERRSTASH.COM in nested
// folders, e.g. C:\AAAAAAAA\BB\ERRSTASH.COM.
std::string program_path_of_length(size_t length);

#endif
