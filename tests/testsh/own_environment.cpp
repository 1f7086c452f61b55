#include "own_environment.h"

#include <stdio.h>
#include <string.h>

#include "dos_calls.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "variable_expansion.h"

static Segment environment_segment(void)
{
    return peek_word(own_psp(), PSP_ENVIRONMENT);
}

// Offset of the zero that closes the strings (0 for an empty block); the
// search stops at the block's end, so a damaged block cannot run away.
static uint16_t strings_end(Segment environment)
{
    uint16_t capacity = (uint16_t)(block_paragraphs(environment) * PARAGRAPH);
    uint16_t at = 0;
    while (at < capacity && peek_byte(environment, at) != 0) {
        while (at < capacity && peek_byte(environment, at) != 0)
            ++at;
        ++at;
    }
    return at < capacity ? at : capacity;
}

// The bytes of the DOS 3.0 tail that starts at `at`: a count of 1 to 8 and
// as many strings, all inside the block; 0 when there is none.
static uint16_t tail_bytes(Segment environment, uint16_t at)
{
    uint16_t capacity = (uint16_t)(block_paragraphs(environment) * PARAGRAPH);
    if (at + 2 > capacity)
        return 0;
    uint16_t count = (uint16_t)(peek_byte(environment, at) | peek_byte(environment, (uint16_t)(at + 1)) << 8);
    if (count == 0 || count > 8)
        return 0;
    uint16_t end = (uint16_t)(at + 2);
    for (uint16_t i = 0; i < count; ++i) {
        while (end < capacity && peek_byte(environment, end) != 0)
            ++end;
        if (end == capacity)
            return 0;
        ++end;
    }
    return (uint16_t)(end - at);
}

int take_own_environment(void)
{
    Segment given = environment_segment();
    uint16_t end = strings_end(given);
    char keep[2];
    uint16_t kept = (uint16_t)(end + 1 + (find_variable("TESTSH_TAIL", keep, (int)sizeof keep)
                                              ? tail_bytes(given, (uint16_t)(end + 1)) : 0));
    uint16_t paragraphs = (uint16_t)((kept + ENVIRONMENT_ROOM + PARAGRAPH - 1) / PARAGRAPH);
    int32_t block = dos_allocate(paragraphs);
    if (block < 0)
        return 0;
    // Zeros to the block's end: what a dump of it shows past the strings is
    // the tail alone.
    for (uint16_t i = 0; i < paragraphs * PARAGRAPH; ++i)
        poke_byte((Segment)block, i, i < kept ? peek_byte(given, i) : 0);
    poke_byte(own_psp(), PSP_ENVIRONMENT, (uint8_t)block);
    poke_byte(own_psp(), PSP_ENVIRONMENT + 1, (uint8_t)((uint16_t)block >> 8));
    dos_free(given);
    return 1;
}

// Offset of the string that holds NAME's value (NAME=...), or -1.
static int32_t variable_string_at(Segment environment, uint16_t end, const char *name)
{
    size_t name_length = strlen(name);
    uint16_t at = 0;
    while (at < end) {
        size_t i = 0;
        while (i < name_length && peek_byte(environment, (uint16_t)(at + i)) == (uint8_t)name[i])
            ++i;
        if (i == name_length && peek_byte(environment, (uint16_t)(at + i)) == '=')
            return at;
        while (at < end && peek_byte(environment, at) != 0)
            ++at;
        ++at;
    }
    return -1;
}

// The offset just behind the zero of the string at `at`.
static uint16_t string_end(Segment environment, uint16_t at)
{
    while (peek_byte(environment, at) != 0)
        ++at;
    return (uint16_t)(at + 1);
}

void drop_strings_through(const char *name)
{
    Segment environment = environment_segment();
    int32_t at = variable_string_at(environment, strings_end(environment), name);
    if (at < 0)
        return;
    uint16_t drop = string_end(environment, (uint16_t)at);
    uint16_t capacity = (uint16_t)(block_paragraphs(environment) * PARAGRAPH);
    for (uint16_t i = 0; i < capacity; ++i)
        poke_byte(environment, i, (uint16_t)(i + drop) < capacity ? peek_byte(environment, (uint16_t)(i + drop)) : 0);
}

int find_variable(const char *name, char *value, int size)
{
    Segment environment = environment_segment();
    uint16_t end = strings_end(environment);
    int32_t at = variable_string_at(environment, end, name);
    if (at < 0)
        return 0;
    uint16_t from = (uint16_t)(at + strlen(name) + 1);
    int length = 0;
    while (from + length < end && peek_byte(environment, (uint16_t)(from + length)) != 0 && length < size - 1) {
        value[length] = (char)peek_byte(environment, (uint16_t)(from + length));
        ++length;
    }
    value[length] = '\0';
    return 1;
}

uint16_t variable_value_at(const char *name)
{
    Segment environment = environment_segment();
    int32_t at = variable_string_at(environment, strings_end(environment), name);
    return at < 0 ? 0 : (uint16_t)(at + strlen(name) + 1);
}

int text_at_is(uint16_t at, const char *value)
{
    Segment environment = environment_segment();
    for (;; ++at, ++value) {
        if (peek_byte(environment, at) != (uint8_t)*value)
            return 0;
        if (!*value)
            return 1;
    }
}

void move_variable_last(const char *name)
{
    static uint8_t string[NAME_TEXT_MAX + VALUE_TEXT_MAX + 2];
    Segment environment = environment_segment();
    uint16_t end = strings_end(environment);
    int32_t at = variable_string_at(environment, end, name);
    if (at < 0)
        return;
    uint16_t after = string_end(environment, (uint16_t)at);
    uint16_t length = (uint16_t)(after - at);
    if (length > sizeof string)
        return;
    copy_from_far(environment, (uint16_t)at, string, length);
    for (uint16_t i = after; i < end; ++i)
        poke_byte(environment, (uint16_t)(i - length), peek_byte(environment, i));
    copy_to_far(environment, (uint16_t)(end - length), string, length);
}

// The string NAME=... from `at` on, which ends at `next` (its zero), when it
// is NAME's.
static int names_variable(Segment environment, uint16_t at, uint16_t next, const char *name)
{
    size_t length = strlen(name);
    if (next - at <= (int)length || peek_byte(environment, (uint16_t)(at + length)) != '=')
        return 0;
    for (size_t i = 0; i < length; ++i)
        if (peek_byte(environment, (uint16_t)(at + i)) != (uint8_t)name[i])
            return 0;
    return 1;
}

int set_variable(const char *name, const char *value)
{
    Segment environment = environment_segment();
    uint16_t capacity = (uint16_t)(block_paragraphs(environment) * PARAGRAPH);
    uint16_t end = strings_end(environment);
    size_t name_length = strlen(name), value_length = strlen(value);
    if (end + name_length + value_length + 3 > capacity)
        return 0;
    for (uint16_t at = 0; at < end;) {
        uint16_t next = at;
        while (next < end && peek_byte(environment, next) != 0)
            ++next;
        if (names_variable(environment, at, next, name)) {
            uint16_t length = (uint16_t)(next + 1 - at);
            for (uint16_t i = at; i + length < end; ++i)
                poke_byte(environment, i, peek_byte(environment, (uint16_t)(i + length)));
            end = (uint16_t)(end - length);
            break;
        }
        at = (uint16_t)(next + 1);
    }
    if (value_length == 0) {
        poke_byte(environment, end, 0);
        return 1;
    }
    for (size_t i = 0; i < name_length; ++i)
        poke_byte(environment, end++, (uint8_t)name[i]);
    poke_byte(environment, end++, '=');
    for (size_t i = 0; i < value_length; ++i)
        poke_byte(environment, end++, (uint8_t)value[i]);
    poke_byte(environment, end++, 0);
    poke_byte(environment, end, 0);
    return 1;
}

void list_variables(void)
{
    Segment environment = environment_segment();
    uint16_t end = strings_end(environment);
    for (uint16_t at = 0; at < end; ++at) {
        uint8_t c = peek_byte(environment, at);
        fputc(c ? c : '\n', stdout);
    }
}

uint16_t copy_environment(uint8_t *out, uint16_t size, const char *program)
{
    Segment environment = environment_segment();
    uint16_t end = strings_end(environment);
    uint16_t program_length = (uint16_t)strlen(program);
    // With no strings the closing zero still needs its pair.
    uint16_t closing = end == 0 ? 2 : 1;
    uint16_t length = (uint16_t)(end + closing + 2 + program_length + 1);
    if (length > size)
        return 0;
    uint16_t at = 0;
    for (; at < end; ++at)
        out[at] = peek_byte(environment, at);
    while (closing--)
        out[at++] = 0;
    out[at++] = 1;
    out[at++] = 0;
    memcpy(out + at, program, (size_t)program_length + 1);
    return length;
}
