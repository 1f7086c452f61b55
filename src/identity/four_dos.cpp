// 4DOS 7.50, the build JP Software released as source for FreeDOS. Its
// errorlevel is the word gnErrorLevel in its transient part's data, and
// while a program runs only its loader stays in conventional memory: the
// transient part lies in EMS, in XMS or in a swap file, or, with swapping
// off, in conventional memory far above the PSP. 4DOS answers for itself on
// the multiplex interrupt, AX=D44Dh:
//   BH=0  AX=44DDh, BX its version (3207h), CX its PSP, DL its shell number;
//   BH=1  ES:BX its ShellInf, at 026Eh in the loader's segment (the PSP, or
//         the copy of it in an upper memory block, whose parent word names
//         the PSP):
//           +0  ShIVer, the build of that structure (0082h)
//           +7  DSwpType: 0 EMS, 1 XMS, 2 disk, 3 none
//           +9  DSwpHdl, the EMS or XMS handle
//           +0Bh DSwpMLoc, the paragraph of its INI data while they are in
//                conventional memory (a swap copy is then stale), else 0
//           +0Dh DSwpLoc, the same paragraph counted in the swap image.
// In the loader: "4DOS" at 0253h, and 4Dh at 0261h while an EXEC is under
// way. The word lies 6206h bytes below the INI data: this build links its
// data segment at INI - 06B1h paragraphs and the word at 090Ah in it. The
// swap image begins with the server's data, whose word +2 is the loader's
// segment and whose words +0Dh and +0Fh (the data's and the INI data's
// segments) differ by that 06B1h: the check that an image is this build's;
// in conventional memory, the INI segment is also where the INI data lie.
// BH=2 and BH=4 change 4DOS's state; they are never asked. The data lie in
// a swap file opened deny-read/write and not inherited: no sound way in.
#include "identity/shell_identity.h"
#include "services/dos_layout.h"

namespace {

enum {
    ANSWER = 0x44DD,
    VERSION_750 = 0x3207,
    SHELL_INFO_BUILD = 0x0082,
    LOADER_MARKS = 0x0253,
    SHELL_INFO = 0x026E,
    EXEC_UNDER_WAY = 0x4D,
    INI_PARAGRAPHS = 0x06B1,
    // The word lies INI_PARAGRAPHS x 16 - 090Ah = 6206h bytes below the INI
    // data: at 0Ah in the paragraph 621h below theirs.
    LEVEL_PARAGRAPH_BELOW_INI = 0x0621,
    LEVEL_IN_PARAGRAPH = 0x0A,
    SWAP_EMS = 0,
    SWAP_XMS = 1,
    FIRST_MULTIPLEX_DOS = 3
};

const uint32_t NAME = '4' | 'D' << 8 | 'O' << 16 | (uint32_t)'S' << 24;

struct __attribute__((packed)) ShellInfo {
    uint16_t build;
    uint8_t unused[5];
    uint8_t swap_type;
    uint8_t swap_flags;
    uint16_t handle;
    uint16_t in_memory;
    uint16_t in_image;
};

// The loader from 0253h to the end of ShellInf, which this build keeps at
// 026Eh.
struct __attribute__((packed)) Loader {
    uint32_t name;
    uint8_t unused[10];
    uint8_t exec_signature;  // 0261h
    uint8_t more[12];
    ShellInfo info;
};

// The image's first 18 bytes.
struct __attribute__((packed)) ServerData {
    uint16_t exec_code;
    Segment loader;
    uint8_t unused[9];
    Segment data;
    Segment ini;
    uint8_t more;
};

void read_loader(Segment loader, Loader *marks) {
    copy_from_far(loader, LOADER_MARKS, marks, sizeof *marks);
}

// Every check of this build in turn, each before anything it leads to is
// read; the word into `word`.
__attribute__((noinline)) bool read_level(Segment shell, uint16_t version, uint8_t *word) {
    uint32_t where;
    if (version != VERSION_750 || !(where = four_dos_shell_info())) return false;
    Segment loader = (Segment)(where >> 16);
    Loader marks;
    read_loader(loader, &marks);
    const ShellInfo &info = marks.info;
    if ((uint16_t)where != SHELL_INFO || info.build != SHELL_INFO_BUILD ||
        (loader != shell && peek_word(loader, PSP_PARENT) != shell) || marks.name != NAME ||
        marks.exec_signature != EXEC_UNDER_WAY || info.in_image < LEVEL_PARAGRAPH_BELOW_INI)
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
    } else if (info.swap_type == SWAP_EMS && ems_driver()) {
        data.ems_handle = handle;
    } else if (info.swap_type == SWAP_XMS && xms_driver()) {
        data.xms_handle = handle;
    } else {
        return false;
    }
    ServerData server;
    if (!read_shell_bytes(&data, 0, &server, sizeof server) || server.loader != loader ||
        (uint16_t)(server.ini - server.data) != INI_PARAGRAPHS || (ini && server.ini != ini))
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

int read_four_dos_level(Segment shell, DosVersion running, ShellImage *image) {
    if ((uint8_t)running < FIRST_MULTIPLEX_DOS) {
        Loader marks;
        read_loader(shell, &marks);
        if (marks.name != NAME) return NOT_FOUR_DOS;
    }
    FourDosInquiry answer;
    four_dos_inquiry(&answer);
    if (answer.signature != ANSWER || answer.psp != shell) return NOT_FOUR_DOS;
    image->segment = 0;
    image->xms_handle = 0;
    image->ems_handle = 0;
    image->length = 0;
    image->build_mark = 0;
    uint8_t word[2];
    return read_level(shell, answer.version, word) ? word[0] : -1;
}
