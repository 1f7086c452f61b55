// FAKEENV.COM SS: moves the environment of the interpreter that runs it into
// a block of its own whose first paragraph stands where the memory control
// block would: signature byte SS (hexadecimal), the interpreter as owner,
// the size of the strings' room. The interpreter's PSP then points past that
// paragraph, so a program it runs meets an environment block whose control
// block is what SS makes it. FAKEENV.COM with no argument points the PSP back
// at the interpreter's own block and frees the copy.
//
// The copy is an ordinary block that DOS allocated, handed to the
// interpreter so that it outlives this program: the chain of real control
// blocks stays whole throughout, and DOS loads and ends programs as usual.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dos_calls.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

// The stand-in paragraph: the fields of a control block, then the segment
// of the interpreter's own block and a mark that says the environment is a
// copy this program made.
struct StandIn {
    uint8_t signature;
    uint16_t owner;
    uint16_t paragraphs;
    uint8_t unused[3];
    uint16_t saved;
    char mark[6];
} __attribute__((packed));
static_assert(sizeof(StandIn) == PARAGRAPH, "one paragraph");

static const char MARK[6] = {'F', 'A', 'K', 'E', 'N', 'V'};
enum { ROOM = 256, MOST = 0x8000 };

// The first PSP up the parent chain that is its own parent.
static Segment owning_shell(void) {
    Segment psp = own_psp();
    for (int i = 0; i < 64; ++i) {
        Segment parent = peek_word(psp, PSP_PARENT);
        if (parent == psp || parent == 0) return psp;
        psp = parent;
    }
    return 0;
}

static void set_environment(Segment shell, Segment environment) {
    copy_to_far(shell, PSP_ENVIRONMENT, &environment, sizeof environment);
}

static int fake(Segment shell, uint8_t signature) {
    Segment own = peek_word(shell, PSP_ENVIRONMENT);
    if (own == 0) return 1;
    // The strings and the pair of zeros that close them.
    uint16_t length = 0;
    while (length < MOST && (peek_byte(own, length) || peek_byte(own, (uint16_t)(length + 1))))
        ++length;
    if (length == MOST) return 1;
    length = (uint16_t)(length + 2);
    uint16_t paragraphs = (uint16_t)((length + ROOM + PARAGRAPH - 1) / PARAGRAPH);
    int32_t block = dos_allocate((uint16_t)(paragraphs + 1));
    if (block < 0) return 1;
    Segment stand_in = (Segment)block;
    Segment copy = (Segment)(stand_in + 1);
    copy_to_far((Segment)(stand_in - 1), MCB_OWNER, &shell, sizeof shell);
    StandIn header = {signature, shell, paragraphs, {0, 0, 0}, own, {0}};
    memcpy(header.mark, MARK, sizeof MARK);
    copy_to_far(stand_in, 0, &header, sizeof header);
    for (uint16_t i = 0; i < paragraphs * PARAGRAPH; ++i)
        poke_byte(copy, i, i < length ? peek_byte(own, i) : 0);
    set_environment(shell, copy);
    return 0;
}

static int put_back(Segment shell) {
    Segment copy = peek_word(shell, PSP_ENVIRONMENT);
    if (copy == 0) return 1;
    StandIn header;
    copy_from_far((Segment)(copy - 1), 0, &header, sizeof header);
    if (memcmp(header.mark, MARK, sizeof MARK) != 0) return 1;
    set_environment(shell, header.saved);
    return dos_free((Segment)(copy - 1)) < 0 ? 1 : 0;
}

int main(int argc, char **argv) {
    Segment shell = owning_shell();
    if (shell == 0) return 1;
    if (argc < 2) return put_back(shell);
    return fake(shell, (uint8_t)strtol(argv[1], 0, 16));
}
