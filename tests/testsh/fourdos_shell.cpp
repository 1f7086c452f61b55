#include "fourdos_shell.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dos_calls.h"
#include "ems_functions.h"
#include "errorlevel_byte.h"
#include "far_word.h"
#include "identity/four_dos_layout.h"
#include "own_environment.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "variable_expansion.h"
#include "xms_function.h"

enum {
    // In the loader, TESTSH's PSP, inside its reserved zeros.
    LOADER_FLAGS = FOUR_DOS_LOADER_FLAGS,
    SIGNATURE = FOUR_DOS_NAME,
    EXEC_SIGNATURE = FOUR_DOS_EXEC_SIGNATURE,
    SHELL_INFO = FOUR_DOS_SHELL_INFO,
    SHELL_INFO_END = 0x027E,
    SWAPPING_ON = FOUR_DOS_LOADER_SWAPPING,
    EXEC_UNDER_WAY = FOUR_DOS_EXEC_UNDER_WAY,
    ANSWER = FOUR_DOS_ANSWER,
    MULTIPLEX_INTERRUPT = 0x2F,
    // Not swapped: the image lies in TESTSH's segment from SERVER_OFFSET,
    // its transient data from DATA_OFFSET (7.50's level at 0D0Ah, 8.00's at
    // 070Ah), the INI data the build's distance above.
    SERVER_OFFSET = 0x0300,
    DATA_OFFSET = 0x0400,
    // The first two pages of an image in EMS mapped.
    MAPPED_PAGES = 2,
    SERVER_DATA_BYTES = sizeof(FourDosServerData),
    EMS_TYPE = FOUR_DOS_SWAP_EMS,
    XMS_TYPE = FOUR_DOS_SWAP_XMS,
    DISK_TYPE = FOUR_DOS_SWAP_DISK,
    NO_SWAP_TYPE = FOUR_DOS_SWAP_NONE,
    // H: ShellInf names this far past TESTSH's own handle, one its driver
    // never handed out.
    UNKNOWN_HANDLE_STEP = 0x20,
    CHUNK = 512
};

// What the .S handler answers (fourdos_multiplex.S).
struct __attribute__((packed)) HandlerAnswer {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint8_t dl;
    uint8_t padding;
    uint16_t info_offset;
    Segment info_segment;
};
extern "C" HandlerAnswer fourdos_answer;
extern "C" uint32_t fourdos_previous;
extern "C" char fourdos_multiplex[];

static const FourDosBuild *facts = &FOUR_DOS_750;
static char mode;
static char damage;
static uint8_t number;  // 0 for the first 4DOS, 1 under another
static uint16_t handle;
static bool have_handle;
static uint16_t swap_location;
static uint16_t image_pages;
static uint32_t image_bytes;
static uint32_t image_sum;
static uint8_t server_data[SERVER_DATA_BYTES];
static uint16_t map_bytes;
static uint8_t page_map[EMS_PAGE_MAP_MAX];
static uint8_t found_map[EMS_PAGE_MAP_MAX];  // as TESTSH found it, put back when it ends
static uint16_t level_word;  // as the image holds it

static bool in_ems(void) { return mode == 'E' || mode == 'D'; }
static bool swap_image(void) { return mode != 'N'; }
static bool in_conventional(void) { return mode == 'N' || mode == 'O'; }
static uint32_t image_level(void) { return (uint32_t)swap_location * 16 - four_dos_level_below_ini(*facts); }
static uint16_t conventional_level(void) { return (uint16_t)(DATA_OFFSET + facts->level_in_data); }
// The INI paragraph from the PSP, and counted from the image's start.
static uint16_t unswapped_ini(void) { return (uint16_t)(DATA_OFFSET / 16 + facts->ini_paragraphs); }
static uint16_t unswapped_location(void)
{
    return (uint16_t)((DATA_OFFSET - SERVER_OFFSET) / 16 + facts->ini_paragraphs);
}

static int refuse(const char *why)
{
    printf("testsh: TESTSH_4DOS: %s\n", why);
    return 0;
}

static int image_write(uint32_t offset, const void *bytes, uint16_t length)
{
    return in_ems() ? ems_write(handle, offset, bytes, length) : xms_write(handle, offset, bytes, length);
}

static int image_read(uint32_t offset, void *bytes, uint16_t length)
{
    return in_ems() ? ems_read(handle, offset, bytes, length) : xms_read(handle, offset, bytes, length);
}

// A plain sum of the whole image: TESTSH changes only the level's word, and
// adjusts it for that; the end checks it.
static uint32_t image_bytes_sum(void)
{
    static uint8_t chunk[CHUNK];
    uint32_t sum = 0;
    for (uint32_t at = 0; at < image_bytes; at += CHUNK) {
        if (!image_read(at, chunk, CHUNK))
            return ~image_sum;
        for (uint16_t i = 0; i < CHUNK; ++i)
            sum += chunk[i];
    }
    return sum;
}

static uint32_t word_sum(uint16_t word)
{
    return (uint32_t)(uint8_t)word + (uint8_t)(word >> 8);
}

// After each program: the server data and the level's word as TESTSH wrote
// them, and its EMS mapping as it left it.
static void check_image(void)
{
    uint8_t bytes[SERVER_DATA_BYTES];
    uint16_t word = 0;
    if (!image_read(0, bytes, SERVER_DATA_BYTES) || memcmp(bytes, server_data, SERVER_DATA_BYTES) != 0 ||
        !image_read(image_level(), &word, 2) || word != level_word)
        printf("testsh: its swap image was changed\n");
    if (in_ems()) {
        static uint8_t now[EMS_PAGE_MAP_MAX];
        if (ems_page_map(now) != map_bytes || memcmp(now, page_map, map_bytes) != 0)
            printf("testsh: its EMS mapping was changed\n");
    }
}

// The vector of int 2Fh now, and TESTSH's in its place; back at the end.
static void hook_multiplex(void)
{
    fourdos_previous = dos_get_vector(MULTIPLEX_INTERRUPT);
    dos_set_vector(MULTIPLEX_INTERRUPT, (uint32_t)own_psp() << 16 | (uint16_t)(uintptr_t)fourdos_multiplex);
}

static void unhook_multiplex(void)
{
    dos_set_vector(MULTIPLEX_INTERRUPT, fourdos_previous);
}

// The number of the 4DOS that answers already, plus one; 0 for the first.
static uint8_t shell_number(void)
{
    MultiplexAnswer answer;
    if (multiplex(FOUR_DOS_MULTIPLEX, FOUR_DOS_ASK_VERSION, &answer) != ANSWER)
        return 0;
    return (uint8_t)(answer.dx + 1);
}

// The server data that begin an image: word +2 the loader's segment, +13
// the transient data's paragraph, +15 the INI data's, the build's distance
// above it.
static void lay_server_data(uint16_t ini)
{
    memset(server_data, 0, sizeof server_data);
    Segment loader = damage == 'R' ? (Segment)(own_psp() + 1) : own_psp();
    uint16_t distance = facts->ini_paragraphs;
    uint16_t data = (uint16_t)(ini - (damage == 'B' ? distance - 1 : distance));
    FourDosServerData *server = (FourDosServerData *)server_data;
    server->loader = loader;
    server->data = data;
    server->ini = ini;
}

static int make_image(void)
{
    if (in_ems()) {
        if (!ems_driver())
            return refuse("no EMS");
        if (ems_page_map(found_map) == 0)
            return refuse("no page map");
        if (!ems_allocate(image_pages, &handle))
            return refuse("no EMS pages");
        have_handle = true;
        // Mapped as 4DOS leaves its pages; nobody but TESTSH may change that.
        for (uint8_t page = 0; page < MAPPED_PAGES; ++page) {
            if (!ems_map(handle, page, page))
                return refuse("cannot map its pages");
        }
        map_bytes = ems_page_map(page_map);
        if (!map_bytes)
            return refuse("no page map");
    } else {
        if (!find_xms_entry())
            return refuse("no XMS driver");
        uint16_t kilobytes = (uint16_t)(image_bytes / 1024);
        if (xms_function(0x0900, &kilobytes, 0) != 1)
            return refuse("no XMS memory");
        handle = kilobytes;
        have_handle = true;
    }
    static uint8_t zeros[CHUNK];
    for (uint32_t at = 0; at < image_bytes; at += CHUNK)
        image_write(at, zeros, CHUNK);
    lay_server_data(swap_location);
    image_write(0, server_data, SERVER_DATA_BYTES);
    image_sum = image_bytes_sum();
    return 1;
}

static void free_image(void)
{
    if (!have_handle)
        return;
    if (in_ems()) {
        // Under another TESTSH in this mode, the mapping it left is its own.
        ems_set_page_map(found_map);
        ems_free(handle);
    } else {
        uint16_t dx = handle;
        xms_function(0x0A00, &dx, 0);
    }
}

static void set_shell_info(void)
{
    FourDosShellInfo info;
    memset(&info, 0, sizeof info);
    info.build = damage == 'I' ? (uint16_t)(facts->info_build - 1) : facts->info_build;
    info.swap_type = mode == 'E' ? EMS_TYPE : mode == 'D' ? DISK_TYPE : mode == 'N' ? NO_SWAP_TYPE : XMS_TYPE;
    // Disk: the EMS handle stands for the file's, so that a reader that
    // takes the image whatever the type finds the level there.
    info.handle = mode == 'N' ? 0 : damage == 'H' ? (uint16_t)(handle + UNKNOWN_HANDLE_STEP) : handle;
    info.in_image = swap_location;
    if (in_conventional()) {
        // The image as it would be swapped, in TESTSH's segment. O:
        // server_data stays the XMS image's, which check_image compares.
        uint16_t ini = (uint16_t)(own_psp() + unswapped_ini());
        info.in_memory = ini;
        uint8_t swapped[SERVER_DATA_BYTES];
        memcpy(swapped, server_data, sizeof swapped);
        lay_server_data(ini);
        copy_to_far(own_psp(), SERVER_OFFSET, server_data, SERVER_DATA_BYTES);
        memcpy(server_data, swapped, sizeof swapped);
    }
    copy_to_far(own_psp(), SHELL_INFO, &info, sizeof info);
    poke_byte(own_psp(), LOADER_FLAGS, in_conventional() ? 0 : SWAPPING_ON);
    if (damage != 'S')
        copy_to_far(own_psp(), SIGNATURE, "4DOS", 4);
}

static bool on_shell_data(uint16_t offset)
{
    return (offset >= LOADER_FLAGS && offset < SHELL_INFO_END) ||
           (offset >= SERVER_OFFSET && offset < SERVER_OFFSET + SERVER_DATA_BYTES) ||
           (offset | 1) == (conventional_level() | 1);
}

int start_fourdos_shell(Segment parent)
{
    char text[VALUE_TEXT_MAX + 1];
    if (!find_variable("TESTSH_4DOS", text, (int)sizeof text) || !text[0])
        return 1;
    char other[VALUE_TEXT_MAX + 1];
    if (find_variable("TESTSH_XMS", other, (int)sizeof other) && other[0])
        return refuse("not with TESTSH_XMS");
    const char *letters = text;
    if (*letters == '8') {
        facts = &FOUR_DOS_800;
        ++letters;
    }
    mode = letters[0];
    damage = letters[1];
    if (!mode || !strchr("EXNOD", mode) || (damage && (letters[2] || !strchr("VICSGBRH", damage))))
        return refuse("8 or not, E, X, N, O or D, then V, I, C, S, G, B, R or H");
    if (damage == 'H' && mode != 'E' && mode != 'X')
        return refuse("H takes E or X");
    if (on_shell_data(errorlevel_offset_in_use()))
        return refuse("the offset lies on the shell's data");
    number = shell_number();
    swap_location = in_conventional() ? unswapped_location() : number ? facts->nested_ini : facts->first_ini;
    // The image through the page that holds the INI data's start.
    image_pages = (uint16_t)((uint32_t)swap_location * 16 / EMS_PAGE_BYTES + 1);
    image_bytes = (uint32_t)image_pages * EMS_PAGE_BYTES;
    if (swap_image() && !make_image()) {
        free_image();
        mode = 0;
        return 0;
    }
    set_shell_info();
    fourdos_answer.ax = ANSWER;
    fourdos_answer.bx = damage == 'V' ? (uint16_t)(facts->version - 1) : facts->version;
    fourdos_answer.cx = damage == 'C' ? parent : own_psp();
    fourdos_answer.dl = number;
    fourdos_answer.info_offset = SHELL_INFO;
    fourdos_answer.info_segment = own_psp();
    hook_multiplex();
    return 1;
}

// The level into the word, which holds it alone while the program runs.
// C: 4DOS answers for another PSP, so TESTSH is an interpreter of its own
// under it: its byte keeps the level, and 4DOS's word holds another.
__attribute__((noinline)) void fourdos_before_program(void)
{
    if (!mode)
        return;
    if (damage != 'G')
        poke_byte(own_psp(), EXEC_SIGNATURE, EXEC_UNDER_WAY);
    uint16_t level = errorlevel();
    uint16_t word = damage == 'C' ? (uint16_t)(level ^ 0xFF) : level;
    if (in_conventional())
        put_word(own_psp(), conventional_level(), word);
    if (swap_image()) {
        // Swapping off: the image keeps a level of its own, stale.
        if (mode == 'O')
            word ^= 0xFF;
        image_sum = image_sum - word_sum(level_word) + word_sum(word);
        level_word = word;
        image_write(image_level(), &level_word, 2);
    }
    if (damage != 'C')
        set_errorlevel(0);
}

__attribute__((noinline)) void fourdos_after_program(void)
{
    if (!mode)
        return;
    poke_byte(own_psp(), EXEC_SIGNATURE, 0);
    if (damage != 'C')
        set_errorlevel((uint8_t)(in_conventional() ? peek_word(own_psp(), conventional_level()) : level_word));
    if (in_conventional())
        put_word(own_psp(), conventional_level(), 0);
    if (swap_image())
        check_image();
}

__attribute__((noinline)) void end_fourdos_shell(void)
{
    if (!mode)
        return;
    unhook_multiplex();
    if (swap_image() && image_bytes_sum() != image_sum)
        printf("testsh: its swap image was changed\n");
    free_image();
}
