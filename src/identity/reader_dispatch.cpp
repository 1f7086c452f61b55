#include "identity/shell_identity.h"

// The readers in the order asked, each answering for its own kind of shell
// only; the cheapest questions of the common case (no 4DOS, a small
// resident part that is no FreeCOM) come first, and the common case asks
// every one (SvarCOM's, last, reads 8 bytes there). A new kind of
// interpreter is one more line. Called directly rather than through a
// table, so that each reader can be compiled into this one caller.
static int ask_readers(Segment shell, ShellImage *image) {
    int verdict = read_four_dos(shell, image);
    if (verdict == NOT_THIS_SHELL) verdict = read_swapped_freecom(shell, image);
    if (verdict == NOT_THIS_SHELL) verdict = read_emulator_shell(shell, image);
    if (verdict == NOT_THIS_SHELL) verdict = read_svarcom(shell, image);
    return verdict;
}

int read_owning_shell(ShellImage *image) {
    Segment shell = walk_to_owning_shell(&image->started);
    image->shell = shell;
    int verdict = NO_SHELL;
    if (shell) {
        conventional_image(shell, image);
        verdict = ask_readers(shell, image);
    }
    if (verdict == REFUSED || verdict == NO_SHELL) empty_image(image);
    return verdict == NOT_THIS_SHELL ? BY_TABLE : verdict;
}
