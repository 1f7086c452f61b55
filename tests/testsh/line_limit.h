// TESTSH_LINES=N, with TESTSH_LOG: TESTSH refuses a /C line once the log
// holds N of them, so that a learning run that starts learning runs inside
// itself (the fault under a quote-mangling interpreter) ends in a count the
// test can show, not in a hang that only the suite's timeout ends.
#ifndef TESTSH_LINE_LIMIT_H
#define TESTSH_LINE_LIMIT_H

// 1 when TESTSH_LINES and TESTSH_LOG are set and the log already holds that
// many /C lines (a batch file's lines, indented, do not count).
int line_limit_reached(void);

#endif
