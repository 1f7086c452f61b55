// Learning the errorlevel offset on a DOS version and interpreter missing
// from the table. The protocol between the learning run and the copies it
// starts is in learning_protocol.h.
#ifndef ERRSTASH_LEARN_LEARNING_H
#define ERRSTASH_LEARN_LEARNING_H

#include <stdint.h>

#include "identity/shell_image.h"
#include "services/dos_services.h"

// Finds the offset through recursive interpreters, writes it into the
// executable and returns the errorlevel read there in `image`, the owning
// shell's; exits with 1 on failure. A `hint` (nonzero) is an offset the
// table holds for the DOS version without a fingerprint: it is proven
// first, and learnt only when the proof fails.
uint8_t learn_errorlevel(const char *argv0, const ShellImage *image, uint16_t hint);

// The messages of a run that cannot read the errorlevel, for the run
// driver too.
extern const char NOT_LOCATED[];
extern const char NOT_READ[];

// One command line through the interpreter named by COMSPEC; 0 when the
// interpreter ran (whatever its exit code), -1 when it could not be run.
int run_command(const char *text);

// run_command with standard output on NUL, put back before anything else is
// printed: the secondary interpreters echo batch lines and print lines of
// their own, and nothing the copies print is for the user, so a learning run
// prints only its report. Standard error stays, for the messages of a run
// that fails. When DOS refuses to put it back, the report could not show:
// the run gives up.
int run_silently(const char *text);

// Ends a learning run that cannot go on: `message` on standard error (argv0
// for its %s), the temporary files removed, exit code 1.
[[noreturn]] void give_up(const char *message, const char *argv0);

// CandidateFile: 2-byte little-endian offsets, nothing else.
// Every offset from 100h (past the PSP) to the end of the shell's own bytes
// (at most FFFFh) holding `value`. 1, or 0 after a message; an output that
// could not be written whole, or whose bytes could not all be read, is
// removed.
int scan_candidates(const ShellImage *image, uint8_t value, const char *out_path);

// Keeps the records of in_path whose byte now holds `value`. 0 after a
// message when a file cannot be opened, the output not written whole or a
// byte not read (the output then removed); the lone offset when the input
// held exactly one record (a lone last byte is one, high byte FFh), else 1.
uint16_t filter_candidates(const ShellImage *image, uint8_t value, const char *in_path,
                           const char *out_path);

// A file of the one record `offset`; false when it could not be written.
bool write_lone_record(const char *path, uint16_t offset);

// The records of in_path, from the file alone (nothing is written and the
// shell is not read): 0, 1, or 2 for two or more, and the last one read in
// `last` (the lone one for 1); -1 after a message when it cannot be read.
int candidates_in(const char *in_path, uint16_t *last);

// The folders learning works in (learn/work_folder.cpp): the program's own
// folder becomes the current directory of its drive, and the program is
// named "X:NAME.EXT" (its own file name) into `program`; the work folder,
// the first of TMP, the root and the current directory (of the current
// drive) that exists, takes a file and is not on the program's drive, else
// the program's folder, becomes the current directory of its drive, whose
// letter it returns. 0 when no folder could be had, nothing changed then.
// Until leave_work_folders, which every exit also calls, the directories
// stay so.
enum { PROGRAM_NAME_BYTES = sizeof "X:NAME1234.EXT" };
char enter_work_folders(const char *argv0, char program[PROGRAM_NAME_BYTES]);
// Puts back every current directory enter_work_folders changed; again: nothing.
void leave_work_folders(void);

// A free name "X:<prefix><n><extension>" (n from 0 to 65534) in the current
// directory of drive X. Null when there is none, the directory cannot be
// searched, memory is short, or for a prefix over 5 characters or holding ".".
char *free_name(char drive, const char *prefix, const char *extension);

// Runs the batch check of `offset` (learn/offset_proof.cpp) with the copies
// named `program`; `names` are candidate files A (holding the lone record
// `offset`), B and C, and the batch file. 1 when the offset holds both
// check values in a batch file, 0 when it does not or the batch file cannot
// be written, -1 when it could not be run, PROOF_OTHER_INTERPRETER when its
// copies ran under another interpreter than the owning shell.
enum { PROOF_OTHER_INTERPRETER = -2 };
int prove_offset(const char *program, uint16_t offset, char *const names[4]);

#endif
