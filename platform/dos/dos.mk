# The DOS build: ERRSTASH.COM from the logic sources and the DOS runtime, with
# the machine's g++ in 16-bit mode and ld. Included by the top-level Makefile.
#
# The runtime (startup, C library subset, DOS services) is the archive
# $(DOS_BUILD)/dosrt.a. Another .COM links it the same way the helpers do:
#   g++ $(DOS_LDFLAGS) -Wl,-T,platform/dos/com.ld -o X.elf $(DOS_BUILD)/crt0.o <objects with main> $(DOS_BUILD)/dosrt.a
#   objcopy -O binary X.elf X.COM
# (objects compiled with $(DOS_CXXFLAGS); the program's main(argc, argv)
# returns the exit code). $(call dos_com,NAME,SOURCES) writes such a rule.

DOS_BUILD := build/dos
DOS_CXX ?= g++
DOS_GCC_INCLUDE := $(shell $(DOS_CXX) -print-file-name=include)

# -march=i386: the default i686 brings cmov, which a 386, a 486 and DOSBox's
# 386 cannot run. The include path holds only our own C headers and GCC's
# freestanding ones. -mregparm=3: arguments in registers, since every push of
# -m16 code is a long one. -flto: a fifth smaller, mostly from inlining the far
# memory accessors. -malign-data=abi: no 32-byte alignment of arrays.
# -fomit-frame-pointer: this compiler keeps EBP as a frame pointer unless told,
# which costs a push, a move and a pop in nearly every function.
# -Oz and the -fno- passes after it: each of those passes copies or moves code
# for speed (loop headers, clones for constant arguments, early exits,
# invariants, branchless forms, merged tails), which a program this small
# does not need. -mrtd: a function with arguments on the stack pops them itself,
# once, rather than each caller (the variadic ones excepted; the runtime's
# assembly takes every fixed argument in registers). -fno-tree-fre
# -fno-caller-saves -fconserve-stack -fsched-pressure steer register
# allocation and inlining toward smaller code, measured on this runtime and
# on the one in C before it. -mtune-ctrl=partial_reg_stall: code that avoids
# writing parts of registers is smaller here.
# -fno-optimize-sibling-calls -flive-range-shrinkage -fno-tree-loop-ivcanon:
# found one at a time, each kept when it made the file smaller (a call and a
# return cost little more than a far-off jump); -fno-ipa-modref,
# -fno-forward-propagate and -fno-ira-hoist-pressure, found so too, made it
# larger once the reader room and SvarCOM's reader came, and went.
# Such flags are worth trying again, one at a time, after a large change;
# tried again once the load image was split off, none moved it by more than
# a few bytes (-fira-region=all, -fno-tree-copy-prop, max-inline-insns-single
# and uninlined-function-insns of 2 to 8 among them).
# --param=uninlined-function-insns=4: the inliner counts a call as the four
# instructions it takes here (a 6-byte calll and the argument loads), not
# two.
DOS_CXXFLAGS := -m16 -march=i386 -Oz -fno-tree-ch -fno-ipa-cp -fno-shrink-wrap \
  -fno-tree-loop-im -fno-move-loop-invariants -fno-if-conversion -fno-ssa-phiopt -fno-tree-tail-merge \
  -fno-tree-fre -fno-caller-saves -fconserve-stack -fsched-pressure -mtune-ctrl=partial_reg_stall \
  -fno-optimize-sibling-calls -flive-range-shrinkage -fno-tree-loop-ivcanon \
  --param=uninlined-function-insns=4 \
  -std=c++17 -ffreestanding -fno-exceptions \
  -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
  -fno-stack-protector -fno-tree-loop-distribute-patterns -fno-ident \
  -mpreferred-stack-boundary=2 -malign-data=abi -mregparm=3 -mrtd -flto -fomit-frame-pointer \
  -ffunction-sections -fdata-sections \
  -Wall -Wextra -Werror -nostdinc -nostdinc++ -isystem $(DOS_GCC_INCLUDE) \
  -Iplatform/dos/include -Iplatform/dos -Iplatform/common -Isrc
# Linked through g++ for the link-time optimisation; ld does the work. It
# links an ELF file and objcopy takes the image out of it: ld collects no
# garbage sections when it writes a flat binary itself. -q keeps the
# relocations in the ELF file, where tests/dosbox/check_build.py reads what
# ERRSTASH.COM's load image refers to; the image is the same without it.
DOS_LDFLAGS := $(DOS_CXXFLAGS) -nostdlib -no-pie -Wl,-m,elf_i386 \
  -Wl,--gc-sections -Wl,--build-id=none -Wl,-q \
  -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments

# The runtime's .S files are 16-bit assembly for the compiled code's
# convention (written out in dos_runtime.h); crt0.S is the startup, linked first.
DOS_RUNTIME_SOURCES := $(filter-out platform/dos/errstash_main.cpp,$(wildcard platform/dos/*.cpp)) \
  $(filter-out platform/dos/crt0.S,$(wildcard platform/dos/*.S)) platform/common/argument_splitter.cpp
DOS_LOGIC_SOURCES := $(wildcard src/*/*.cpp)
DOS_HEADERS := $(wildcard platform/dos/*.h platform/dos/include/*.h src/*/*.h) \
  platform/common/argument_splitter.h

dos_object = $(DOS_BUILD)/obj/$(basename $(1)).o
DOS_RUNTIME_OBJECTS := $(foreach s,$(DOS_RUNTIME_SOURCES),$(call dos_object,$(s)))
DOS_LOGIC_OBJECTS := $(foreach s,$(DOS_LOGIC_SOURCES),$(call dos_object,$(s)))

$(DOS_BUILD)/obj/%.o: %.cpp $(DOS_HEADERS) platform/dos/dos.mk
	@mkdir -p $(dir $@)
	@echo "  CXX (DOS) $<"
	@$(DOS_CXX) $(DOS_CXXFLAGS) -c -o $@ $<

$(DOS_BUILD)/obj/%.o: %.S platform/dos/dos.mk
	@mkdir -p $(dir $@)
	@echo "  AS (DOS) $<"
	@$(DOS_CXX) -m16 -march=i386 -c -o $@ $<

$(DOS_BUILD)/crt0.o: platform/dos/crt0.S
	@mkdir -p $(dir $@)
	@echo "  AS (DOS) $<"
	@$(DOS_CXX) -m16 -march=i386 -c -o $@ $<

$(DOS_BUILD)/dosrt.a: $(DOS_RUNTIME_OBJECTS)
	@rm -f $@
	@gcc-ar rcs $@ $^

# dos_com(NAME, SOURCES[, SCRIPT[, AFTER]]): $(DOS_BUILD)/NAME.COM from SOURCES
# and the runtime, linked by SCRIPT (default com.ld: one flat image); AFTER,
# a command run on the file once it is made.
define dos_com
$(DOS_BUILD)/$(1).COM: $(DOS_BUILD)/crt0.o $(foreach s,$(2),$(call dos_object,$(s))) $(DOS_BUILD)/dosrt.a $(or $(3),platform/dos/com.ld)
	@echo "  LINK (DOS) $$@"
	@$(DOS_CXX) $(DOS_LDFLAGS) -Wl,-T,$(or $(3),platform/dos/com.ld) -Wl,-Map,$$@.map -o $$@.elf $(DOS_BUILD)/crt0.o $(foreach s,$(2),$(call dos_object,$(s))) $(DOS_BUILD)/dosrt.a
	@objcopy -O binary $$@.elf $$@
	$(if $(4),@$(4) $$@)
endef

# ERRSTASH.COM is an EXE with a cold part that DOS does not load
# (errstash.ld); its link prints the file's size and the load image's, the
# bytes DOS reads on every run.
$(eval $(call dos_com,ERRSTASH,platform/dos/errstash_main.cpp $(DOS_LOGIC_SOURCES),platform/dos/errstash.ld,bash tools/exe_sizes.sh))

# Helpers of the DOSBox tests (tests/dosbox/helpers).
$(eval $(call dos_com,ERR2FILE,tests/dosbox/helpers/err2file.cpp tests/dosbox/helpers/program_after.cpp))
$(eval $(call dos_com,PROBE,tests/dosbox/helpers/probe.cpp))
$(eval $(call dos_com,SHELLMRK,tests/dosbox/helpers/shell_marks.cpp \
  src/identity/owning_shell.cpp src/identity/emulator_shell.cpp src/identity/svarcom.cpp))
$(eval $(call dos_com,FINGERPR,tests/dosbox/helpers/fingerprint.cpp \
  $(wildcard src/identity/*.cpp)))

$(eval $(call dos_com,FAKEENV,tests/dosbox/helpers/fake_env.cpp))
$(eval $(call dos_com,HEAPCHK,tests/dosbox/helpers/heap_check.cpp))
$(eval $(call dos_com,ENVDUMP,tests/dosbox/helpers/env_dump.cpp \
  src/identity/owning_shell.cpp src/identity/svarcom.cpp))
$(eval $(call dos_com,FAILWRIT,tests/dosbox/helpers/fail_write.cpp tests/dosbox/helpers/program_after.cpp \
  tests/dosbox/helpers/fail_write_handler.S))
$(eval $(call dos_com,CURDIRS,tests/dosbox/helpers/current_dirs.cpp))

DOS_PROGRAMS := $(DOS_BUILD)/ERRSTASH.COM $(DOS_BUILD)/ERR2FILE.COM $(DOS_BUILD)/PROBE.COM \
  $(DOS_BUILD)/SHELLMRK.COM $(DOS_BUILD)/FINGERPR.COM $(DOS_BUILD)/FAKEENV.COM \
  $(DOS_BUILD)/HEAPCHK.COM $(DOS_BUILD)/ENVDUMP.COM $(DOS_BUILD)/FAILWRIT.COM $(DOS_BUILD)/CURDIRS.COM

# The clock of the DOSBox benchmarks (bench/).
$(eval $(call dos_com,TICKS,bench/ticks.cpp))
DOS_PROGRAMS += $(DOS_BUILD)/TICKS.COM
