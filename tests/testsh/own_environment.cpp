#include "own_environment.h"

#include <stdio.h>
#include <string.h>

#include "dos_calls.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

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

int take_own_environment(void)
{
    Segment given = environment_segment();
    uint16_t end = strings_end(given);
    uint16_t bytes = (uint16_t)(end + 1 + ENVIRONMENT_ROOM);
    int32_t block = dos_allocate((uint16_t)((bytes + PARAGRAPH - 1) / PARAGRAPH));
    if (block < 0)
        return 0;
    for (uint16_t i = 0; i < bytes; ++i)
        poke_byte((Segment)block, i, i < end ? peek_byte(given, i) : 0);
    poke_byte(own_psp(), PSP_ENVIRONMENT, (uint8_t)block);
    poke_byte(own_psp(), PSP_ENVIRONMENT + 1, (uint8_t)((uint16_t)block >> 8));
    dos_free(given);
    return 1;
}

int find_variable(const char *name, char *value, int size)
{
    Segment environment = environment_segment();
    uint16_t end = strings_end(environment);
    size_t name_length = strlen(name);
    uint16_t at = 0;
    while (at < end) {
        size_t i = 0;
        while (i < name_length && peek_byte(environment, (uint16_t)(at + i)) == (uint8_t)name[i])
            ++i;
        uint16_t next = at;
        while (next < end && peek_byte(environment, next) != 0)
            ++next;
        if (i == name_length && peek_byte(environment, (uint16_t)(at + i)) == '=') {
            uint16_t from = (uint16_t)(at + i + 1);
            int length = 0;
            while (from + length < next && length < size - 1) {
                value[length] = (char)peek_byte(environment, (uint16_t)(from + length));
                ++length;
            }
            value[length] = '\0';
            return 1;
        }
        at = (uint16_t)(next + 1);
    }
    return 0;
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
