#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"

// Like TESTSH, the simulated interpreter runs programs through an exec whose
// code right after the int 21h jumps over a word holding its errorlevel
// offset, so that interpreters keeping the byte at other offsets look like
// different builds. The code lies just below the errorlevel byte, never on
// it nor on the PSP (for a byte in the PSP, or none, at 0100h); the noise is
// laid before it, and the decoy belongs elsewhere. A FreeCOM-like
// interpreter's exec lies in its resident part, one code whatever its
// errorlevel offset, as FreeCOM 0.85a and 0.86 share theirs: only D and its
// image's size tell such builds apart. With far_jump_exec a plain
// interpreter's code first jumps far to the next instruction in its own
// segment, as OpenDOS 7.01's does.
enum {
    CALL_BYTES = 2,  // int 21h, then what a fingerprint reads
    CODE_BYTES = SIM_EXEC_BYTES,
    FAR_JUMP = 0xEA,
    FAR_JUMP_BYTES = 5,
    FILLER = 0x90
};

void sim_lay_exec_return(Segment interpreter, Segment program) {
    const SimSettings &s = sim_machine()->settings;
    int32_t offset = sim_errorlevel_offset(interpreter);
    uint16_t level = offset == SIM_NO_OFFSET ? 0 : (uint16_t)offset;
    uint16_t code = PSP_BYTES;
    if (level >= PSP_BYTES + CODE_BYTES)
        code = (uint16_t)(level - CODE_BYTES);
    else if (level >= PSP_BYTES)
        code = (uint16_t)(level + 1);
    uint16_t marked = level;
    if (s.shell_swap != SIM_NO_SWAP) {
        code = SIM_RESIDENT_EXEC;
        marked = 0;
    }
    // A SvarCOM-like primary's lies in its resident module, clear of
    // COMSPECBOOT and LEXCODE. Before 2024.1 the module runs the program
    // while the shell that started SvarCOM is DOS's current PSP, which DOS
    // makes the program's parent.
    if (interpreter == s.svarcom_psp) {
        code = SIM_RMOD_EXEC;
        if (s.svarcom_started_by) sim_put_word(program, PSP_PARENT, s.svarcom_started_by);
    }
    // A 4DOS-like primary's exec runs in its loader, wherever that lies.
    if (s.four_dos && interpreter == sim_machine()->four_dos.psp) {
        interpreter = sim_machine()->four_dos.loader;
        code = SIM_LOADER_EXEC;
    }
    const uint8_t call[] = {0xCD, 0x21, 0xEB, 0x02, (uint8_t)marked, (uint8_t)(marked >> 8)};
    uint16_t return_at = (uint16_t)(code + CALL_BYTES);
    // With far_jump_exec: jmp far to the next instruction, in this segment.
    const uint16_t next = (uint16_t)(return_at + FAR_JUMP_BYTES);
    const uint8_t far_call[] = {0xCD, 0x21, FAR_JUMP, (uint8_t)next, (uint8_t)(next >> 8),
                                (uint8_t)interpreter, (uint8_t)(interpreter >> 8),
                                0xEB, 0x02, (uint8_t)marked, (uint8_t)(marked >> 8)};
    bool far = s.far_jump_exec && code != SIM_RESIDENT_EXEC && code != SIM_RMOD_EXEC && code != SIM_LOADER_EXEC;
    const uint8_t *bytes = far ? far_call : call;
    const uint16_t length = far ? sizeof far_call : sizeof call;
    for (uint16_t i = 0; i < CODE_BYTES; ++i)
        *sim_address(interpreter, (uint16_t)(code + i)) = i < length ? bytes[i] : (uint8_t)FILLER;
    uint8_t *termination = sim_address(program, PSP_TERMINATE_ADDRESS);
    termination[0] = (uint8_t)return_at;
    termination[1] = (uint8_t)(return_at >> 8);
    termination[2] = (uint8_t)interpreter;
    termination[3] = (uint8_t)(interpreter >> 8);
}
