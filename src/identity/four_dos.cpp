// The 4DOS reader: every check of the build that answered (four_dos_layout.h)
// in turn, each before anything it leads to is read, and nothing written.
#include "identity/four_dos_layout.h"
#include "identity/shell_identity.h"
#include "services/dos_layout.h"

namespace {

// The loader from its name to the end of ShellInf, which both builds keep
// at 026Eh.
struct __attribute__((packed)) Loader {
    uint32_t name;
    uint8_t unused[FOUR_DOS_EXEC_SIGNATURE - FOUR_DOS_NAME - 4];
    uint8_t exec_signature;
    uint8_t more[FOUR_DOS_SHELL_INFO - FOUR_DOS_EXEC_SIGNATURE - 1];
    FourDosShellInfo info;
};

// What the read past ShellInf's build word takes of the build that
// answered: the image's build check (the data's paragraphs below the INI
// data's) and the word's place in the data. Set by one store, and read in
// halves where it lies.
union Data {
    uint32_t both;
    struct {
        uint16_t ini_paragraphs, level_in_data;
    } each;
};

constexpr uint32_t data_of(const FourDosBuild &b) { return b.ini_paragraphs | (uint32_t)b.level_in_data << 16; }

// BH=1's answer and the loader's marks; false unless 4DOS answered with its
// ShellInf where these builds keep it.
inline __attribute__((always_inline)) bool ask_marks(Segment *loader, Loader *marks) {
    MultiplexAnswer answer;
    if (multiplex(FOUR_DOS_MULTIPLEX, FOUR_DOS_ASK_SHELL_INFO, &answer) != FOUR_DOS_ANSWER ||
        answer.bx != FOUR_DOS_SHELL_INFO)
        return false;
    *loader = answer.es;
    copy_from_far(answer.es, FOUR_DOS_NAME, marks, sizeof *marks);
    return true;
}

// The word's low byte, REFUSED, or UNREADABLE when a driver refused to read
// the swap image (16 bits: the caller's test takes it as it comes back).
__attribute__((noinline)) int16_t read_level(Segment shell, uint16_t version) {
    Segment loader;
    Loader marks;
    Data facts;
    // Each build asks for its marks and checks its build word in code of
    // its own, with its facts as constants, so that 7.50's read runs no
    // more instructions than before 8.00 was known; another version is
    // refused before BH=1 is asked.
    if (version == FOUR_DOS_750.version) {
        facts.both = data_of(FOUR_DOS_750);
        if (!ask_marks(&loader, &marks) || marks.info.build != FOUR_DOS_750.info_build) return REFUSED;
    } else if (version == FOUR_DOS_800.version) {
        facts.both = data_of(FOUR_DOS_800);
        if (!ask_marks(&loader, &marks) || marks.info.build != FOUR_DOS_800.info_build) return REFUSED;
    } else {
        return REFUSED;
    }
    asm("" : "+m"(facts));
    const FourDosShellInfo &info = marks.info;
    // The data begin inside the image: its INI paragraph lies at least the
    // data's paragraphs in.
    if ((loader != shell && peek_word(loader, PSP_PARENT) != shell) || marks.name != FOUR_DOS_NAME_WORD ||
        marks.exec_signature != FOUR_DOS_EXEC_UNDER_WAY || info.in_image < facts.each.ini_paragraphs)
        return REFUSED;
    // The image from its start, where the server's data lie, as long as its
    // store: a driver refuses what lies past that.
    ShellImage data = {};
    data.length = 0x10000;
    uint16_t handle = info.handle;
    Segment ini = info.in_memory;
    // In conventional memory the image lies as in the swap, from the INI
    // data's paragraph less its place in the image (a place that does not
    // fit fails the server's INI segment): checked first, as 4DOS itself
    // does, since a swap turned off leaves a stale copy. EMS handle 0 is the
    // system's, never handed to a program; XMS handle 0 names conventional
    // memory.
    if (ini) {
        data.segment = (Segment)(ini - info.in_image);
    } else if (info.swap_type == FOUR_DOS_SWAP_EMS && ems_driver()) {
        if (!handle) return REFUSED;
        data.ems_handle = handle;
    } else if (info.swap_type == FOUR_DOS_SWAP_XMS && xms_driver()) {
        if (!handle) return REFUSED;
        data.xms_handle = handle;
    } else {
        return REFUSED;
    }
    for (;;) {
        // A read in conventional memory fails only for an image at segment
        // 0, which no 4DOS keeps; in a swap, the driver refused it.
        FourDosServerData server;
        if (!read_shell_bytes(&data, 0, &server, sizeof server)) return ini ? REFUSED : UNREADABLE;
        if (server.loader == loader && (uint16_t)(server.data + facts.each.ini_paragraphs) == server.ini &&
            (!ini || server.ini == ini))
            break;
        // A nested 4DOS that turned its swapping off still counts its INI
        // paragraph as in its swap, which holds no code; in memory its
        // transient part lies whole, as a first shell's does: the same
        // checks once more, there (our copy of ShellInf made to say so).
        uint16_t first = facts.both == data_of(FOUR_DOS_750) ? FOUR_DOS_750.first_ini : FOUR_DOS_800.first_ini;
        if (!ini || info.in_image == first) return REFUSED;
        marks.info.in_image = first;
        data.segment = (Segment)(ini - first);
    }
    // The word lies up to 370EAh into the image, past what one image's
    // 16-bit offsets reach: the image from the data's paragraph on, counted
    // as a segment in conventional memory, as an offset in a swap.
    uint16_t paragraph = (uint16_t)(info.in_image - facts.each.ini_paragraphs);
    data.segment = (Segment)(data.segment + paragraph);
    data.swap_offset = (uint32_t)paragraph * PARAGRAPH;
    uint8_t word[2];
    if (!read_shell_bytes(&data, facts.each.level_in_data, word, 2)) return ini ? REFUSED : UNREADABLE;
    return word[0];
}

}  // namespace

int read_four_dos(Segment shell, ShellImage *image) {
    MultiplexAnswer answer;
    if (multiplex(FOUR_DOS_MULTIPLEX, FOUR_DOS_ASK_VERSION, &answer) != FOUR_DOS_ANSWER ||
        answer.cx != shell)
        return NOT_THIS_SHELL;
    empty_image(image);
    int level = read_level(shell, answer.bx);
    // The few values it can be, so that the caller tests for no other.
    if (level > 255 || level == NOT_THIS_SHELL || level < REFUSED) __builtin_unreachable();
    return level;
}
