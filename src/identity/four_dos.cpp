// The 4DOS 7.50 reader: every check of that build (four_dos_layout.h) in
// turn, each before anything it leads to is read, and nothing written.
#include "identity/four_dos_layout.h"
#include "identity/shell_identity.h"
#include "services/dos_layout.h"

namespace {

enum {
    // The word lies FOUR_DOS_LEVEL_BELOW_INI (6206h) bytes below the INI
    // data: at 0Ah in the paragraph 621h below theirs.
    LEVEL_PARAGRAPH_BELOW_INI = (FOUR_DOS_LEVEL_BELOW_INI + PARAGRAPH - 1) / PARAGRAPH,
    LEVEL_IN_PARAGRAPH = LEVEL_PARAGRAPH_BELOW_INI * PARAGRAPH - FOUR_DOS_LEVEL_BELOW_INI
};

// The loader from its name to the end of ShellInf, which this build keeps
// at 026Eh.
struct __attribute__((packed)) Loader {
    uint32_t name;
    uint8_t unused[FOUR_DOS_EXEC_SIGNATURE - FOUR_DOS_NAME - 4];
    uint8_t exec_signature;
    uint8_t more[FOUR_DOS_SHELL_INFO - FOUR_DOS_EXEC_SIGNATURE - 1];
    FourDosShellInfo info;
};

// The word into `word`.
__attribute__((noinline)) bool read_level(Segment shell, uint16_t version, uint8_t *word) {
    MultiplexAnswer answer;
    if (version != FOUR_DOS_VERSION_750 ||
        multiplex(FOUR_DOS_MULTIPLEX, FOUR_DOS_ASK_SHELL_INFO, &answer) != FOUR_DOS_ANSWER ||
        answer.bx != FOUR_DOS_SHELL_INFO)
        return false;
    Segment loader = answer.es;
    Loader marks;
    copy_from_far(loader, FOUR_DOS_NAME, &marks, sizeof marks);
    const FourDosShellInfo &info = marks.info;
    if (info.build != FOUR_DOS_SHELL_INFO_BUILD ||
        (loader != shell && peek_word(loader, PSP_PARENT) != shell) || marks.name != FOUR_DOS_NAME_WORD ||
        marks.exec_signature != FOUR_DOS_EXEC_UNDER_WAY || info.in_image < LEVEL_PARAGRAPH_BELOW_INI)
        return false;
    // The image from its start, where the server's data lie, as long as its
    // store: a driver refuses what lies past that.
    ShellImage data = {};
    data.length = 0x10000;
    uint16_t handle = info.handle;
    Segment ini = info.in_memory;
    // In conventional memory the image lies as in the swap, from the INI
    // data's paragraph less its place in the image (a place that does not
    // fit fails the server's INI segment): checked first, as 4DOS itself
    // does, since a swap turned off leaves a stale copy.
    if (ini) {
        data.segment = (Segment)(ini - info.in_image);
    // EMS handle 0 is the system's, never handed to a program; XMS handle
    // 0 names conventional memory.
    } else if (!handle) {
        return false;
    } else if (info.swap_type == FOUR_DOS_SWAP_EMS && ems_driver()) {
        data.ems_handle = handle;
    } else if (info.swap_type == FOUR_DOS_SWAP_XMS && xms_driver()) {
        data.xms_handle = handle;
    } else {
        return false;
    }
    FourDosServerData server;
    if (!read_shell_bytes(&data, 0, &server, sizeof server) || server.loader != loader ||
        (uint16_t)(server.ini - server.data) != FOUR_DOS_INI_PARAGRAPHS || (ini && server.ini != ini))
        return false;
    // The word lies up to 3006Ah into the image, past what one image's
    // 16-bit offsets reach: the image from the word's paragraph on, counted
    // as a segment in conventional memory, as an offset in a swap.
    uint16_t paragraph = (uint16_t)(info.in_image - LEVEL_PARAGRAPH_BELOW_INI);
    data.segment = (Segment)(data.segment + paragraph);
    data.swap_offset = (uint32_t)paragraph * PARAGRAPH;
    return read_shell_bytes(&data, LEVEL_IN_PARAGRAPH, word, 2);
}

}  // namespace

int read_four_dos(Segment shell, ShellImage *image) {
    MultiplexAnswer answer;
    if (multiplex(FOUR_DOS_MULTIPLEX, FOUR_DOS_ASK_VERSION, &answer) != FOUR_DOS_ANSWER ||
        answer.cx != shell)
        return NOT_THIS_SHELL;
    empty_image(image);
    uint8_t word[2];
    return read_level(shell, answer.bx, word) ? word[0] : (int)REFUSED;
}
