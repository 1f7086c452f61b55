# TESTSH.COM, the test interpreter of the DOSBox tests, and EXITWITH.COM, the
# program that sets an errorlevel in them, with the DOS runtime of
# platform/dos/dos.mk (included before this file). errorlevel_byte.cpp comes
# first: its reserved run of zeros must follow the startup code. It reads its
# lines as the simulated interpreter does (platform/common/command_stages).
TESTSH_SOURCES := tests/testsh/errorlevel_byte.cpp \
  $(filter-out tests/testsh/errorlevel_byte.cpp tests/testsh/%_test.cpp,$(wildcard tests/testsh/*.cpp)) \
  $(wildcard tests/testsh/*.S) platform/common/command_stages.cpp
$(foreach s,$(TESTSH_SOURCES),$(call dos_object,$(s))): $(wildcard tests/testsh/*.h) \
  platform/common/command_stages.h

$(eval $(call dos_com,TESTSH,$(TESTSH_SOURCES)))
$(eval $(call dos_com,EXITWITH,tests/dosbox/helpers/exitwith.cpp))

TESTSH_PROGRAMS := $(DOS_BUILD)/TESTSH.COM $(DOS_BUILD)/EXITWITH.COM
DOS_PROGRAMS += $(TESTSH_PROGRAMS)

.PHONY: testsh
testsh: $(TESTSH_PROGRAMS)
