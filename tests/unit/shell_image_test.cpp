// Where the owning shell's bytes are read: the recognition of FreeCOM's
// XMS-swap build by its termination hook and resident part, case by case, and the reads through
// the image it finds.
#include <string.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "front/run_driver.h"
#include "identity/freecom_layout.h"
#include "identity/shell_identity.h"
#include "machine_fixture.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

enum Layout { LATER, EARLIER };  // 0.84-pre3 to 0.86; up to 0.84-pre2

// The start of FreeCOM's termination hook, the stack's offset zero:
// 0.84-pre7 to 0.86 (mov ax,cs; mov ds,ax; mov ss,ax; mov sp,localStack;
// dec byte [canexit]); up to 0.84-pre6 (mov ax,cs; mov ss,ax; mov sp,
// localStack; mov ds,ax; dec byte [canexit]).
const std::string LATER_HOOK("\x8C\xC8\x8E\xD8\x8E\xD0\xBC\0\0\xFE\x0E\x3B\x08", 13);
const std::string EARLIER_HOOK("\x8C\xC8\x8E\xD0\xBC\0\0\x8E\xD8\xFE\x0E\x3F\x08", 13);

enum {
    RESIDENT = FREECOM_086_RESIDENT_PARAGRAPHS,
    IMAGE_PARAGRAPHS = 0x0E80,
    IMAGE_BYTES = IMAGE_PARAGRAPHS * 16,
    XMS_OFFSET = 0x400,
    LEVEL_OFFSET = 0x02A3,
    HOOK = 0x0400
};

// A swapped FreeCOM as the facts describe it, each part open to damage
// before locate() looks: the resident part S with the entry point at d and
// the termination hook that names it, the image block X (owned by S: live;
// else swapped), the copy in XMS, and a program under S.
struct SwappedShell {
    Layout layout = LATER;
    uint16_t d = 0x0825;
    Segment shell = 0, environment = 0, image = 0, program = 0;
    uint16_t handle = 0;

    void build() {
        sim_attach_private();
        sim_machine()->settings.xms_installed = 1;
        environment = sim_make_environment(2, (const uint8_t *)"A=1\0\0", 5, 0);
        shell = sim_make_psp(RESIDENT, 0, environment);
        sim_put_word(shell, 0x16, shell);
        sim_set_block_owner(environment, shell);
        image = sim_allocate(IMAGE_PARAGRAPHS, 0);
        handle = sim_xms_allocate(XMS_OFFSET + IMAGE_BYTES);
        memcpy(sim_address(image, 0), sim_address(shell, 0), 0x100);
        memcpy(sim_xms_block(handle) + XMS_OFFSET, sim_address(image, 0), 0x100);
        write_record(IMAGE_PARAGRAPHS, IMAGE_BYTES, handle, XMS_OFFSET, image);
        write_hook(LATER_HOOK, HOOK, shell, (uint16_t)(d - 22));
        program = sim_make_psp(0x10, shell, 0);
        sim_set_own_psp(program);
        sim_machine()->settings.dos_version = 0x0A07;
    }
    void write_record(uint16_t paragraphs, uint32_t length, uint16_t xms_handle,
                      uint32_t xms_offset, Segment segment) {
        sim_put_dword(shell, d, SIM_XMS_ENTRY);
        // The earlier layout keeps the resident part's size where the later one has the image's.
        if (layout == EARLIER) sim_put_word(shell, (uint16_t)(d + 4), RESIDENT);
        const FreecomSwapFields &at = layout == LATER ? FREECOM_LATER_FIELDS : FREECOM_EARLIER_FIELDS;
        sim_put_word(shell, (uint16_t)(d + at.paragraphs), paragraphs);
        sim_put_dword(shell, (uint16_t)(d + at.length), length);
        sim_put_word(shell, (uint16_t)(d + at.handle), xms_handle);
        sim_put_dword(shell, (uint16_t)(d + at.offset), xms_offset);
        sim_put_word(shell, (uint16_t)(d + at.segment), segment);
    }
    // The hook at segment:offset, its stack at `stack` in that segment, and
    // the shell's termination address on it.
    void write_hook(const std::string &code, uint16_t offset, Segment segment, uint16_t stack) {
        std::string bytes = code;
        size_t at = bytes.find('\xBC') + 1;
        bytes[at] = (char)stack;
        bytes[at + 1] = (char)(stack >> 8);
        memcpy(sim_address(segment, offset), bytes.data(), bytes.size());
        sim_put_word(shell, 0x0A, offset);
        sim_put_word(shell, 0x0C, segment);
    }
    uint8_t *xms_image() { return sim_xms_block(handle) + XMS_OFFSET; }
};

// NEVER_SWAPPED: FreeCOM without an XMS driver, its whole image at the PSP.
enum Where { IN_XMS, LIVE, AT_THE_PSP, NEVER_SWAPPED, NOWHERE };

struct DetectionCase {
    const char *what;
    void (*damage)(SwappedShell *s);  // after build()
    Where where;
    bool moves;  // whether any XMS move was made
};

void nothing(SwappedShell *) {}

// Its PSP's block the whole image, with the resident part's hook and record
// where they are once swapped: what FreeCOM keeps without an XMS driver.
void never_swapped(SwappedShell *s) {
    sim_put_word((Segment)(s->shell - 1), 3, IMAGE_PARAGRAPHS);
    sim_machine()->settings.xms_installed = 0;
}

const DetectionCase DETECTION_CASES[] = {
    {"swapped out, 0.86's layout", nothing, IN_XMS, true},
    {"swapped out, the layout up to 0.84-pre2",
     [](SwappedShell *s) {
         s->layout = EARLIER;
         s->write_record(IMAGE_PARAGRAPHS, IMAGE_BYTES, s->handle, XMS_OFFSET, s->image);
     },
     IN_XMS, true},
    {"swapped out for the first time: the structure names the PSP",
     [](SwappedShell *s) { s->write_record(IMAGE_PARAGRAPHS, IMAGE_BYTES, s->handle, XMS_OFFSET, s->shell); },
     IN_XMS, true},
    {"not swapped out this time: live in a block of the shell's",
     [](SwappedShell *s) { sim_set_block_owner(s->image, s->shell); }, LIVE, true},
    {"a block of the shell's shorter than the image: no layout these facts cover",
     [](SwappedShell *s) {
         sim_set_block_owner(s->image, s->shell);
         sim_put_word((Segment)(s->image - 1), 3, IMAGE_PARAGRAPHS - 1);
     },
     NOWHERE, true},
    {"the earlier form of the hook (up to 0.84-pre6)",
     [](SwappedShell *s) { s->write_hook(EARLIER_HOOK, HOOK, s->shell, (uint16_t)(s->d - 22)); }, IN_XMS, true},
    {"the hook's code at the paragraph after the PSP: D counts from the PSP",
     [](SwappedShell *s) { s->write_hook(LATER_HOOK, HOOK - 0x100, s->shell + 0x10, (uint16_t)(s->d - 0x100 - 22)); },
     IN_XMS, true},
    {"no hook at the shell's termination address",
     [](SwappedShell *s) { *sim_address(s->shell, HOOK + 1) ^= 1; }, AT_THE_PSP, false},
    {"the hook's stack not 22 bytes below the entry point",
     [](SwappedShell *s) { s->write_hook(LATER_HOOK, HOOK, s->shell, (uint16_t)(s->d - 20)); }, AT_THE_PSP, false},
    {"the hook past the resident part's end",
     [](SwappedShell *s) { s->write_hook(LATER_HOOK, RESIDENT * 16 + 0x20, s->shell, (uint16_t)(s->d - 22)); },
     AT_THE_PSP, false},
    {"the termination address below the PSP",
     [](SwappedShell *s) {
         s->write_hook(LATER_HOOK, HOOK + 0x10, (Segment)(s->shell - 1), (uint16_t)(s->d + 16 - 22));
     },
     AT_THE_PSP, false},
    {"a hook whose stack names an entry point inside the PSP",
     [](SwappedShell *s) {
         s->d = 0xF0;
         s->write_record(IMAGE_PARAGRAPHS, IMAGE_BYTES, s->handle, XMS_OFFSET, s->image);
         s->write_hook(LATER_HOOK, HOOK, s->shell, (uint16_t)(s->d - 22));
     },
     AT_THE_PSP, false},
    {"no XMS driver", [](SwappedShell *) { sim_machine()->settings.xms_installed = 0; },
     AT_THE_PSP, false},
    {"DOS 2.11, before any XMS", [](SwappedShell *) { sim_machine()->settings.dos_version = 0x0B02; },
     AT_THE_PSP, false},
    // A block far larger than a resident part is the whole image, never
    // swapped: read at the PSP with no XMS move, driver or not, on any
    // version; the hook must name a record inside the block.
    {"never swapped: no XMS driver, the whole image at the PSP", never_swapped, NEVER_SWAPPED, false},
    {"never swapped, an XMS driver there",
     [](SwappedShell *s) { sim_put_word((Segment)(s->shell - 1), 3, IMAGE_PARAGRAPHS); }, NEVER_SWAPPED, false},
    {"never swapped, the least block that is not a resident part",
     [](SwappedShell *s) { sim_put_word((Segment)(s->shell - 1), 3, 0x101); }, NEVER_SWAPPED, false},
    {"never swapped, DOS 2.11",
     [](SwappedShell *s) {
         never_swapped(s);
         sim_machine()->settings.dos_version = 0x0B02;
     },
     NEVER_SWAPPED, false},
    {"never swapped, no hook at the shell's termination address",
     [](SwappedShell *s) {
         never_swapped(s);
         *sim_address(s->shell, HOOK + 1) ^= 1;
     },
     AT_THE_PSP, false},
    {"never swapped, the hook's stack naming an entry point inside the PSP",
     [](SwappedShell *s) {
         never_swapped(s);
         s->write_hook(LATER_HOOK, HOOK, s->shell, 0xF0 - 22);
     },
     AT_THE_PSP, false},
    {"no entry point", [](SwappedShell *s) { sim_put_dword(s->shell, s->d, SIM_XMS_ENTRY + 1); },
     AT_THE_PSP, false},
    {"a structure that ends on the resident part's last byte",
     [](SwappedShell *s) {
         s->d = RESIDENT * 16 - FREECOM_RECORD_BYTES;
         s->write_record(IMAGE_PARAGRAPHS, IMAGE_BYTES, s->handle, XMS_OFFSET, s->image);
         s->write_hook(LATER_HOOK, HOOK, s->shell, (uint16_t)(s->d - 22));
     },
     IN_XMS, true},
    {"the entry point too near the block's end for a structure",
     [](SwappedShell *s) {
         sim_put_dword(s->shell, RESIDENT * 16 - 20, SIM_XMS_ENTRY);
         s->write_hook(LATER_HOOK, HOOK, s->shell, (uint16_t)(RESIDENT * 16 - 20 - 22));
     },
     AT_THE_PSP, false},
    {"handle 0",
     [](SwappedShell *s) { s->write_record(IMAGE_PARAGRAPHS, IMAGE_BYTES, 0, XMS_OFFSET, s->image); },
     AT_THE_PSP, false},
    {"a length that is not the size in paragraphs times 16",
     [](SwappedShell *s) { s->write_record(IMAGE_PARAGRAPHS, IMAGE_BYTES + 2, s->handle, XMS_OFFSET, s->image); },
     AT_THE_PSP, false},
    {"an image no longer than the resident part",
     [](SwappedShell *s) { s->write_record(RESIDENT, RESIDENT * 16, s->handle, XMS_OFFSET, s->image); },
     AT_THE_PSP, false},
    {"no PSP copy at the start of the XMS image",
     [](SwappedShell *s) { memset(s->xms_image(), 0, 2); }, AT_THE_PSP, true},
    {"a PSP copy with another parent", [](SwappedShell *s) { s->xms_image()[0x16] ^= 1; },
     AT_THE_PSP, true},
    {"an XMS block shorter than the image",
     [](SwappedShell *s) { sim_machine()->xms.bytes[s->handle] = XMS_OFFSET + IMAGE_BYTES - 2; },
     AT_THE_PSP, true},
    {"a handle the driver does not know",
     [](SwappedShell *s) { s->write_record(IMAGE_PARAGRAPHS, IMAGE_BYTES, s->handle + 1, XMS_OFFSET, s->image); },
     AT_THE_PSP, true},
};

TEST(ShellImage, RecognisesASwappedFreeComOnlyWhenEveryCheckHolds) {
    for (const DetectionCase &c : DETECTION_CASES) {
        SCOPED_TRACE(c.what);
        SwappedShell s;
        s.build();
        c.damage(&s);
        ShellImage image;
        EXPECT_EQ(read_owning_shell(&image), c.where == NOWHERE ? REFUSED : BY_TABLE);
        EXPECT_EQ(image.shell, s.shell);
        EXPECT_EQ(sim_machine()->settings.xms_reads != 0, c.moves);
        switch (c.where) {
        case IN_XMS:
            EXPECT_EQ(image.xms_handle, s.handle);
            EXPECT_EQ(image.swap_offset, (uint32_t)XMS_OFFSET);
            EXPECT_EQ(image.length, (uint32_t)IMAGE_BYTES);
            break;
        case LIVE:
            EXPECT_EQ(image.xms_handle, 0);
            EXPECT_EQ(image.segment, s.image);
            EXPECT_EQ(image.length, (uint32_t)IMAGE_BYTES);
            break;
        case AT_THE_PSP:
        case NEVER_SWAPPED:
            EXPECT_EQ(image.xms_handle, 0);
            EXPECT_EQ(image.segment, s.shell);
            EXPECT_EQ(image.length, peek_word((Segment)(s.shell - 1), 3) * 16u);
            break;
        case NOWHERE:
            EXPECT_EQ(image.xms_handle, 0);
            EXPECT_EQ(image.segment, 0);
            EXPECT_EQ(image.length, 0u);
            break;
        }
        // D and the image's paragraphs mark the build wherever it lies: the
        // record's size, or the block's that is the whole image.
        uint32_t mark = 0;
        if (c.where == IN_XMS || c.where == LIVE) mark = s.d | (uint32_t)IMAGE_PARAGRAPHS << 16;
        if (c.where == NEVER_SWAPPED) mark = s.d | (uint32_t)peek_word((Segment)(s.shell - 1), 3) << 16;
        EXPECT_EQ(image.build_mark, mark);
    }
}

// What the fingerprint is made of for FreeCOM: the build mark alone, the
// same swapped, live and never swapped; another D or another image size
// makes another build, whatever the exec code, which they share.
TEST(ShellImage, OneFreecomBuildHasOneFingerprintInEveryState) {
    auto fingerprint = [](void (*state)(SwappedShell *), uint16_t d, uint16_t paragraphs) {
        SwappedShell s;
        s.d = d;
        s.build();
        s.write_record(paragraphs, (uint32_t)paragraphs * 16, s.handle, XMS_OFFSET, s.image);
        sim_put_word((Segment)(s.image - 1), 3, paragraphs);
        if (state) state(&s);
        // Never swapped, the image's size is the PSP block's.
        if (state == never_swapped) sim_put_word((Segment)(s.shell - 1), 3, paragraphs);
        return owning_shell_fingerprint();
    };
    void (*live)(SwappedShell *) = [](SwappedShell *s) { sim_set_block_owner(s->image, s->shell); };
    const uint16_t swapped = fingerprint(nullptr, 0x0825, IMAGE_PARAGRAPHS);
    EXPECT_EQ(fingerprint(live, 0x0825, IMAGE_PARAGRAPHS), swapped);
    EXPECT_EQ(fingerprint(never_swapped, 0x0825, IMAGE_PARAGRAPHS), swapped);
    for (void (*state)(SwappedShell *) : {(void (*)(SwappedShell *)) nullptr, live, never_swapped}) {
        EXPECT_NE(fingerprint(state, 0x0827, IMAGE_PARAGRAPHS), swapped);
        EXPECT_NE(fingerprint(state, 0x0825, IMAGE_PARAGRAPHS - 1), swapped);
    }
}

// The table's offsets carry over: the byte at PSP+X of a shell that does not
// swap lies at X in the image. The lookup reads it there, never the resident
// part's byte at the same offset; a shell with no readable byte has none.
TEST(ShellImage, TheLookupReadsTheByteWhereTheImageLies) {
    const struct {
        const char *what;
        bool live;
        bool damaged;
        int expected;
    } cases[] = {
        {"in XMS", false, false, 77},
        {"live elsewhere", true, false, 93},
        {"conventional memory at the PSP when a check fails", false, true, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SwappedShell s;
        s.build();
        sim_machine()->settings.dos_version = 0x0005;  // 5.0 reads at 02A3h
        s.xms_image()[LEVEL_OFFSET] = 77;
        *sim_address(s.image, LEVEL_OFFSET) = 93;
        *sim_address(s.shell, LEVEL_OFFSET) = 11;
        if (c.live) sim_set_block_owner(s.image, s.shell);
        if (c.damaged) s.xms_image()[0] = 0;
        // As a first start that proved 5.0's offset there leaves the table.
        TrustedShell proven;
        ShellImage image;
        EXPECT_EQ(errorlevel_before_learning(&image), c.expected);
    }
    SwappedShell s;
    s.build();
    sim_machine()->settings.dos_version = 0x0005;
    sim_set_block_owner(s.image, s.shell);
    sim_put_word((Segment)(s.image - 1), 3, 1);
    ShellImage image;
    EXPECT_EQ(errorlevel_before_learning(&image), REFUSED);
}

// A whole run over a shell whose errorlevel cannot be read soundly: a
// message, exit code 1, no variable, no report, no command line run; a
// refused read is never taken for a level of 0. The table ties an offset
// to this shell (0: none), as a run that learnt it leaves it.
TEST(ShellImage, ARunThatCannotReadTheByteSaysSoAndWritesNothing) {
    const struct {
        const char *what;
        uint16_t tied;
        void (*damage)(SwappedShell *s);
        const char *message;
    } cases[] = {
        {"the driver refuses the read of the byte", LEVEL_OFFSET,
         [](SwappedShell *) {
             // Past the two moves of the recognition.
             SimSettings &settings = sim_machine()->settings;
             settings.moves_before_refusal = settings.xms_reads + 2;
         },
         "Unable to read errorlevel\n"},
        {"the table's offset lies past the image", (uint16_t)(IMAGE_BYTES + 0x10), [](SwappedShell *) {},
         "Unable to read errorlevel\n"},
        {"a live block shorter than the image: refused", 0,
         [](SwappedShell *s) {
             sim_set_block_owner(s->image, s->shell);
             sim_put_word((Segment)(s->image - 1), 3, IMAGE_PARAGRAPHS - 1);
         },
         "Unable to locate errorlevel address\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SwappedShell s;
        s.build();
        s.xms_image()[LEVEL_OFFSET] = 9;
        std::optional<TrustedShell> learnt;
        if (c.tied) learnt.emplace(c.tied);
        c.damage(&s);
        const std::string environment = block_bytes(s.environment, 32);
        InProcessRun r = run_in_process();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(block_bytes(s.environment, 32), environment);
        EXPECT_EQ(sim_machine()->settings.commands_run, 0u);
    }
}

TEST(ShellImage, BytesPastTheImageReadAsZeroAndTheCopyIsOnlyRead) {
    SwappedShell s;
    s.build();
    uint8_t *copy = s.xms_image();
    copy[IMAGE_BYTES - 2] = 0xA1;
    copy[IMAGE_BYTES - 1] = 0xA2;
    copy[IMAGE_BYTES] = 0xA3;  // inside the XMS block, past the image
    const std::string before((const char *)sim_xms_block(s.handle), XMS_OFFSET + IMAGE_BYTES);
    ShellImage image;
    read_owning_shell(&image);
    ASSERT_EQ(image.xms_handle, s.handle);
    uint8_t bytes[4] = {1, 1, 1, 1};
    EXPECT_EQ(read_shell_bytes(&image, IMAGE_BYTES - 2, bytes, 4), 1);
    EXPECT_EQ(std::string((const char *)bytes, 4), std::string("\xA1\xA2\0\0", 4));
    EXPECT_EQ(read_shell_byte(&image, IMAGE_BYTES - 1), 0xA2);
    EXPECT_EQ(read_shell_byte(&image, IMAGE_BYTES), UNREADABLE);
    EXPECT_EQ(read_shell_byte(&image, 0xFFFF), UNREADABLE);
    EXPECT_EQ(before, std::string((const char *)sim_xms_block(s.handle), XMS_OFFSET + IMAGE_BYTES));
}

// The reads of an image in either driver's store, laid by hand: the image
// from STORE_OFFSET, shorter than its store. EMS counts its offsets in 16 KiB
// logical pages, which a read may cross; bytes past the image's end read as
// 0, and a read that starts past it fails without asking the driver; a
// refusal reads as 0 and says so.
enum Store { XMS_BLOCK, EMS_PAGES };

enum {
    STORE_BYTES = 0x10000,
    STORE_OFFSET = 0x0400,
    SWAP_IMAGE_BYTES = 0x8000,
    ELSEWHERE = 0x1234  // the image's segment, where none of its bytes lie
};

uint8_t stored(uint32_t at) { return (uint8_t)(at * 7 + 1); }

struct SwapStore {
    uint8_t *bytes;
    ShellImage image = {};

    explicit SwapStore(Store store) {
        sim_attach_private();
        sim_machine()->settings.xms_installed = 1;
        sim_machine()->settings.ems_installed = 1;
        if (store == XMS_BLOCK) {
            image.xms_handle = sim_xms_allocate(STORE_BYTES);
            bytes = sim_xms_block(image.xms_handle);
        } else {
            image.ems_handle = sim_ems_allocate(STORE_BYTES / SIM_EMS_PAGE_BYTES);
            bytes = sim_ems_memory(image.ems_handle);
        }
        for (uint32_t at = 0; at < STORE_BYTES; ++at) bytes[at] = stored(at);
        memset(sim_address(ELSEWHERE, 0), 0xEE, 0x10000);
        image.segment = ELSEWHERE;
        image.swap_offset = STORE_OFFSET;
        image.length = SWAP_IMAGE_BYTES;
    }
};

TEST(ShellImage, ReadsFromXmsAndEmsAlike) {
    const struct {
        const char *what;
        uint16_t offset, length;
        uint32_t image_length;  // 0: SWAP_IMAGE_BYTES
        uint16_t wrong_handle;  // added to the image's handle
        uint32_t swap_offset;   // 0: the image's own
        uint16_t from_store;    // bytes read as stored; the rest are 0
        int result;
        unsigned driver_reads;
    } reads[] = {
        {"inside the image", 0x0010, 6, 0, 0, 0, 6, 1, 1},
        {"across a 16 KiB page of the store", 0x3BFC, 8, 0, 0, 0, 8, 1, 1},
        {"across the image's end", SWAP_IMAGE_BYTES - 4, 8, 0, 0, 0, 4, 1, 1},
        {"wholly past the image's end", SWAP_IMAGE_BYTES, 4, 0, 0, 0, 0, 0, 0},
        {"a handle the driver does not know", 0x0010, 6, 0, 1, 0, 0, 0, 1},
        {"past the store's end", STORE_BYTES - STORE_OFFSET - 2, 4, 0x10000, 0, 0, 0, 0, 1},
        // A damaged record's offset: the span must not wrap into the store.
        {"a span that wraps at 4 GiB", 0x000C, 6, 0, 0, 0xFFFFFFF0u, 0, 0, 1},
    };
    for (Store store : {XMS_BLOCK, EMS_PAGES}) {
        for (const auto &r : reads) {
            SCOPED_TRACE(std::string(store == XMS_BLOCK ? "XMS, " : "EMS, ") + r.what);
            SwapStore swap(store);
            if (r.image_length) swap.image.length = r.image_length;
            if (r.swap_offset) swap.image.swap_offset = r.swap_offset;
            (store == XMS_BLOCK ? swap.image.xms_handle : swap.image.ems_handle) += r.wrong_handle;
            const SimSettings &s = sim_machine()->settings;
            const std::string before((const char *)swap.bytes, STORE_BYTES);
            const std::string mapping((const char *)s.ems_mapping, sizeof s.ems_mapping);

            uint8_t buffer[9];
            memset(buffer, 0x55, sizeof buffer);
            EXPECT_EQ(read_shell_bytes(&swap.image, r.offset, buffer, r.length), r.result);
            std::string expected(r.length, '\0');
            for (uint16_t i = 0; i < r.from_store; ++i)
                expected[i] = (char)stored(STORE_OFFSET + r.offset + i);
            EXPECT_EQ(std::string((const char *)buffer, r.length), expected);
            EXPECT_EQ(buffer[r.length], 0x55) << "nothing past the length asked";
            EXPECT_EQ(store == XMS_BLOCK ? s.xms_reads : s.ems_reads, r.driver_reads);
            EXPECT_EQ(store == XMS_BLOCK ? s.ems_reads : s.xms_reads, 0u);
            EXPECT_EQ(before, std::string((const char *)swap.bytes, STORE_BYTES));
            EXPECT_EQ(mapping, std::string((const char *)s.ems_mapping, sizeof s.ems_mapping));
        }
        // A byte from the word that holds it, on either side of a page.
        SCOPED_TRACE(store == XMS_BLOCK ? "XMS, one byte" : "EMS, one byte");
        SwapStore swap(store);
        EXPECT_EQ(read_shell_byte(&swap.image, 0x3BFF), stored(0x3FFF));
        EXPECT_EQ(read_shell_byte(&swap.image, 0x3C00), stored(0x4000));
        EXPECT_EQ(read_shell_byte(&swap.image, 0xFFFF), UNREADABLE);
        // A driver that refuses: never a byte of 0.
        sim_machine()->settings.moves_before_refusal = 1;
        sim_machine()->settings.xms_reads = sim_machine()->settings.ems_reads = 1;
        EXPECT_EQ(read_shell_byte(&swap.image, 0x0010), UNREADABLE);
    }
}

}  // namespace
