# Sourced by the shell scripts that run DOS programs in DOSBox.
#
# dosbox_run DRIVE [CYCLES [SECONDS [CONF]]]: one headless DOSBox start with
# DRIVE as C:, which runs C:\TEST.BAT and ends. CYCLES as DOSBox's cycles
# setting (default max, as fast as the host allows; "fixed N" for a set
# speed); CONF, more configuration lines (a [dos] section, say). The
# CPU is a 386, so that an instruction a 386 lacks fails here and not on a
# user's PC. DOSBox ignores SIGTERM while a DOS program spins, hence KILL
# after SECONDS (default 120); a file written inside reaches DRIVE when DOS
# closes it.
dosbox_run() {
    local drive=$1 cycles=${2:-max} seconds=${3:-120} extra=${4:-} conf status
    conf=$(mktemp)
    cat > "$conf" <<CONF
[sdl]
output=surface
[cpu]
core=normal
cputype=386
cycles=$cycles
[mixer]
nosound=true
$extra
[autoexec]
mount c "$drive"
c:
call TEST.BAT
exit
CONF
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL "$seconds" \
        dosbox -conf "$conf" -noconsole >/dev/null 2>&1
    status=$?
    rm -f "$conf"
    return $status
}

# need_dos_programs BUILD NAME...: ends the script unless BUILD holds each
# NAME.COM.
need_dos_programs() {
    local build=$1 program
    shift
    for program in "$@"; do
        [ -f "$build/$program.COM" ] || { echo "$build/$program.COM is missing (run make dos)" >&2; exit 1; }
    done
}
