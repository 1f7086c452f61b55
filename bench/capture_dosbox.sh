#!/usr/bin/env bash
# What one capture costs on DOS: ERRSTASH.COM under TESTSH.COM in DOSBox at a
# fixed cycle count, against a program that only exits. TESTSH plays DOS 5.0
# (TESTSH_EL=02A3, the offset in the shipped table). That entry is a hint,
# which a first start proves under each interpreter: before a row's scripts,
# one ERRSTASH /qn under that row's TESTSH with COMSPEC=C:\TESTSH.COM proves
# it (where the row's TESTSH is another build) or reads it, so that every
# measured run reads directly, with nothing learnt or proven.
#
# Each TESTSH script runs one command line RUNS times between two readings of
# TICKS.COM, the BIOS tick count with the timer's count inside the tick: the
# emulated time, which DOSBox advances by the cycles it runs whatever the
# host does, so cycles = emulated time x cycles per millisecond. The scripts
# (the bare program with and without /Q, ERRSTASH /Q, ERRSTASH with its
# report line into a file) run with two environments, the small one about ENV_SMALL bytes in
# use and the large one about ENV_LARGE, then with the small one under
# interpreters that errstash must recognise or tell apart (the rows below);
# the variable ERRSTASH writes stands last, as after any earlier capture.
# Each figure is the median of STARTS DOSBox starts, and the spread of those
# starts is shown beside it. The rows beyond the two environments:
#   X  a resident part of 91h paragraphs laid out as FreeCOM's XMS-swap build
#      with a damaged record (TESTSH_XMS=H): recognition goes as far as the
#      record;
#   M  a small resident part of an interpreter that is none of those errstash
#      recognises (TESTSH_XMS=M), as MS-DOS COMMAND.COM's with HIMEM.SYS and
#      EMM386, with DOSBox's XMS and EMS drivers (its default);
#   Z  the same with no XMS or EMS driver (xms=false, ems=false): M over Z is
#      what recognition costs where there is nothing to recognise;
#   E, Y, N  TESTSH answering as 4DOS 7.50, swapped to EMS, to XMS, and not
#      swapped (TESTSH_4DOS=E, X, N): errstash reads the level through 4DOS's
#      interface;
#   D  the same swapped to disk (TESTSH_4DOS=D): errstash refuses at once,
#      writes nothing and ends with 1.
#
# Printed: the bare program's cycles per run, and each ERRSTASH run's cycles
# per run over the bare program's, with each environment; then how much the
# run over the bare program grows for each further byte of environment. The
# bare program (5 bytes: it only exits) has a name as long as ERRSTASH's and
# is run with the same tail, so that TESTSH's work on each line is the same.
#
# Usage: bench/capture_dosbox.sh   (after make dos; DOS_BUILD as for the
# Makefile; CYCLES (3000), RUNS (100), STARTS (3), ENV_SMALL (150),
# ENV_LARGE (1000) and ROWS (S L X M Z E Y N D; S and L always run) to change
# the set-up)
# Targets: /Q with the small environment at most 3,000 cycles over the bare
# program; at most 4 cycles for each further byte; the report line at most
# 500 cycles over /Q.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
source tools/dosbox_run.sh

build=${DOS_BUILD:-build/dos}
cycles=${CYCLES:-3000}
runs=${RUNS:-100}
starts=${STARTS:-3}
env_small=${ENV_SMALL:-150}
env_large=${ENV_LARGE:-1000}
read -r -a rows <<< "${ROWS:-S L X M Z E Y N D}"
rows=(S L $(printf '%s\n' "${rows[@]}" | grep -v '^[SL]$' || true))
need_dos_programs "$build" ERRSTASH TESTSH TICKS

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# DOSBox's shell starts with PATH, COMSPEC and BLASTER; the batch adds these
# before the padding. ERR_LEVEL holds 9 so that a capture shows (it writes 0).
base_strings=("PATH=Z:\\" "COMSPEC=Z:\\COMMAND.COM" "BLASTER=A220 I7 D1 H5 T6" "TESTSH_EL=02A3")
last_string="ERR_LEVEL=9"

# padding BYTES: SET lines for variables PAD0, PAD1, ... of about 48 bytes
# each, the size of an ordinary variable, so that the environment holds
# about BYTES in use (every string with its zero).
padding() {
    local want=$1 have=0 s i=0 value
    for s in "${base_strings[@]}" "$last_string"; do have=$((have + ${#s} + 1)); done
    while :; do
        local name="PAD$i="
        local room=$((want - have - ${#name} - 1))
        ((room < 1)) && break
        ((room > 48 - ${#name} - 1)) && room=$((48 - ${#name} - 1))
        value=$(printf '%*s' "$room" '' | tr ' ' 'x')
        printf 'SET %s%s\r\n' "$name" "$value"
        have=$((have + ${#name} + room + 1))
        i=$((i + 1))
    done
}

# script NAME PROGRAM_LINE: a TESTSH script that lists the variables (their
# bytes are counted), then runs PROGRAM_LINE RUNS times between two clock
# readings, then lists them again (the capture shows there).
script() {
    local name=$1 line=$2
    {
        printf 'set\r\n'
        printf 'C:\\TICKS.COM >> C:\\TIMES.TXT\r\n'
        for ((i = 0; i < runs; i++)); do printf '%s\r\n' "$line"; done
        printf 'C:\\TICKS.COM >> C:\\TIMES.TXT\r\n'
        printf 'set\r\n'
    } > "$work/drive/$name.TSH"
}

mkdir "$work/drive"
cp "$build/ERRSTASH.COM" "$build/TESTSH.COM" "$build/TICKS.COM" "$work/drive/"
printf '\xB8\x00\x4C\xCD\x21' > "$work/drive/BAREBARE.COM"  # mov ax,4C00h; int 21h
script BARE 'C:\BAREBARE.COM'
script BARE_Q 'C:\BAREBARE.COM /Q'
script QUIET 'C:\ERRSTASH.COM /Q'
script REPORT 'C:\ERRSTASH.COM'
kinds=(BARE BARE_Q QUIET REPORT)

# row_setting ROW: the TESTSH variable the row sets; row_conf ROW: the
# DOSBox configuration it runs under (default or bare, with no XMS or EMS).
row_setting() {
    case $1 in
    X) echo TESTSH_XMS=H ;; M | Z) echo TESTSH_XMS=M ;;
    E) echo TESTSH_4DOS=E ;; Y) echo TESTSH_4DOS=X ;; N) echo TESTSH_4DOS=N ;; D) echo TESTSH_4DOS=D ;;
    esac
}
row_conf() { [ "$1" = Z ] && echo bare || echo default; }
refused() { [ "$1" = D ]; }
# The rows whose interpreter errstash reads through its table (4DOS's it
# reads through 4DOS's interface).
through_table() { case $1 in [SLXMZ]) return 0 ;; *) return 1 ;; esac; }

# The batch of one DOSBox configuration: every row that runs under it.
batch_for() {
    local conf=$1 row bytes setting
    printf '%s\r\n' '@ECHO OFF' 'C:\TICKS.COM /INIT' 'SET TESTSH_EL=02A3'
    for row in "${rows[@]}"; do
        [ "$(row_conf "$row")" = "$conf" ] || continue
        [ "$row" = L ] && bytes=$env_large || bytes=$env_small
        printf 'SET PAD%d=\r\n' $(seq 0 $((env_large / 40)))
        printf 'SET ERR_LEVEL=\r\nSET TESTSH_XMS=\r\nSET TESTSH_4DOS=\r\n'
        padding "$bytes"
        printf 'SET %s\r\n' "$last_string"
        setting=$(row_setting "$row")
        [ -n "$setting" ] && printf 'SET %s\r\n' "$setting"
        if through_table "$row"; then
            # A script: DOSBox's shell would take the 2> of a /C line itself.
            printf 'C:\\ERRSTASH.COM /qn 2> C:\\PROVE_%s.ERR\r\n' "$row" > "$work/drive/PROVE_$row.TSH"
            printf '%s\r\n' 'SET COMSPEC=C:\TESTSH.COM' "C:\\TESTSH.COM C:\\PROVE_$row.TSH" 'SET COMSPEC=Z:\COMMAND.COM'
        fi
        for kind in "${kinds[@]}"; do
            printf 'C:\\TESTSH.COM C:\\%s.TSH > C:\\%s_%s.OUT\r\n' "$kind" "$kind" "$row"
        done
    done
}
for conf in default bare; do batch_for $conf > "$work/drive/$conf.BAT"; done

# One DOSBox start of a configuration: per script, the cycles of the RUNS
# runs; checks that each script ran as it should. Prints "KIND ROW ENV_BYTES
# CYCLES" lines.
start_conf() {
    local conf=$1 drive=$work/start extra=
    [ "$conf" = bare ] && extra=$'[dos]\nxms=false\nems=false'
    rm -rf "$drive"
    cp -r "$work/drive" "$drive"
    mv "$drive/$conf.BAT" "$drive/TEST.BAT"
    dosbox_run "$drive" "fixed $cycles" 900 "$extra" </dev/null || true
    [ -f "$drive/TIMES.TXT" ] || { echo "DOSBox wrote no clock readings" >&2; return 1; }
    local readings
    readings=$(tr -d '\r' < "$drive/TIMES.TXT")
    local n=0 row kind
    for row in "${rows[@]}"; do
        [ "$(row_conf "$row")" = "$conf" ] || continue
        if through_table "$row"; then
            local proof
            proof=$(tr -d '\r' < "$drive/PROVE_$row.ERR" 2>/dev/null || echo "(no file)")
            case $proof in
            "" | "Self upgrade with offset 0x02A3 for DOS 5.0") ;;
            *) echo "the start before row $row: $proof" >&2; return 1 ;;
            esac
        fi
        for kind in "${kinds[@]}"; do
            local out=$drive/${kind}_$row.OUT
            [ -f "$out" ] || { echo "no output from $kind ($row)" >&2; return 1; }
            # The first listing: the strings' bytes, each with its zero.
            local env_bytes
            env_bytes=$(tr -d '\r' < "$out" | awk '/^ERR_LEVEL=/ { print total + length + 1; exit } { total += length + 1 }')
            local after
            after=$(tr -d '\r' < "$out" | grep -c '^ERR_LEVEL=0$' || true)
            local want_after=1 want_reports=$runs
            { [ "${kind:0:4}" = BARE ] || refused "$row"; } && want_after=0
            refused "$row" && want_reports=0
            [ "$after" = "$want_after" ] || { echo "$kind ($row): ERR_LEVEL not as expected" >&2; return 1; }
            if [ "$kind" = REPORT ]; then
                local reports
                reports=$(grep -o 'errorlevel=(0->0)' "$out" | wc -l)
                [ "$reports" = "$want_reports" ] || { echo "REPORT ($row): $reports report lines" >&2; return 1; }
            fi
            grep -q 'testsh:' "$out" && { echo "$kind ($row): $(grep -m1 'testsh:' "$out")" >&2; return 1; }
            local first second
            first=$(echo "$readings" | sed -n "$((n + 1))p")
            second=$(echo "$readings" | sed -n "$((n + 2))p")
            n=$((n + 2))
            [ -n "$second" ] || { echo "missing clock readings" >&2; return 1; }
            # Ticks of 65,536 timer counts, 1,193,182 counts a second; the
            # tick count restarts at midnight (1800B0h ticks).
            echo "$first $second" | awk -v kind="$kind" -v size="$row" -v env="$env_bytes" \
                -v cycles="$cycles" -v runs="$runs" '{
                    ticks = $3 - $1; if (ticks < 0) ticks += 1573040
                    counts = ticks * 65536 + $4 - $2
                    printf "%s %s %d %.1f\n", kind, size, env, counts * cycles * 1000 / 1193182 / runs }'
        done
    done
}

one_start() {
    start_conf default || return 1
    printf '%s\n' "${rows[@]}" | grep -qx Z || return 0
    start_conf bare
}

results=$work/results
: > "$results"
for ((s = 0; s < starts; s++)); do
    one_start >> "$results" || { echo "start $((s + 1)) failed" >&2; exit 1; }
done

# per_start KIND FLOOR SIZE: for each start, KIND's cycles per run less
# FLOOR's (none: KIND's own). median and spread take the same arguments.
per_start() {
    awk -v kind="$1" -v floor="$2" -v size="$3" -v starts="$starts" '
        $2 == size { row[$1, ++count[$1]] = $4 }
        END { for (i = 1; i <= starts; i++) print row[kind, i] - (floor == "" ? 0 : row[floor, i]) }' "$results"
}
median() { per_start "$@" | sort -g | sed -n "$(( (starts + 1) / 2 ))p"; }
spread() { per_start "$@" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.0f", high - low }'; }
env_of() { awk -v size="$1" '$2 == size { print $3; exit }' "$results"; }

small_bytes=$(env_of S)
large_bytes=$(env_of L)
echo "ERRSTASH.COM in DOSBox, cycles=fixed $cycles, $runs runs a script, median of $starts starts (spread)"
echo "environment in use: $small_bytes and $large_bytes bytes"
printf '%-26s %18s %18s %14s\n' "cycles per run" "$small_bytes-byte env" "$large_bytes-byte env" "per env byte"
for row in "bare program:BARE:" "ERRSTASH /Q, over bare:QUIET:BARE_Q" "ERRSTASH, over bare:REPORT:BARE"; do
    IFS=: read -r label kind floor <<< "$row"
    small=$(median "$kind" "$floor" S)
    large=$(median "$kind" "$floor" L)
    printf '%-26s %11.0f (%4s) %11.0f (%4s) %14.2f\n' "$label" "$small" "$(spread "$kind" "$floor" S)" \
        "$large" "$(spread "$kind" "$floor" L)" "$(awk -v a="$small" -v b="$large" -v x="$small_bytes" -v y="$large_bytes" \
        'BEGIN { print (b - a) / (y - x) }')"
done
quiet_small=$(median QUIET BARE_Q S)
report_small=$(median REPORT BARE S)
echo
printf 'report line (ERRSTASH over ERRSTASH /Q, %s-byte env): %.0f cycles\n' "$small_bytes" \
    "$(awk -v a="$quiet_small" -v b="$report_small" 'BEGIN { print b - a }')"
row_label() {
    case $1 in
    X) echo "FreeCOM-like resident part, damaged record (TESTSH_XMS=H)" ;;
    M) echo "small resident part, none recognised, XMS+EMS (TESTSH_XMS=M)" ;;
    Z) echo "small resident part, none recognised, no XMS/EMS (TESTSH_XMS=M)" ;;
    E) echo "4DOS swapped to EMS (TESTSH_4DOS=E)" ;;
    Y) echo "4DOS swapped to XMS (TESTSH_4DOS=X)" ;;
    N) echo "4DOS not swapped (TESTSH_4DOS=N)" ;;
    D) echo "4DOS swapped to disk, refused (TESTSH_4DOS=D)" ;;
    esac
}
extra_rows=$(printf '%s\n' "${rows[@]}" | grep -v '^[SL]$' || true)
if [ -n "$extra_rows" ]; then
    echo
    printf 'ERRSTASH /Q over bare, %s-byte env:\n' "$(env_of S)"
    for row in $extra_rows; do
        printf '  %-66s %6.0f (%s)\n' "$(row_label "$row")" "$(median QUIET BARE_Q "$row")" "$(spread QUIET BARE_Q "$row")"
    done
fi
if printf '%s\n' "${rows[@]}" | grep -qx M && printf '%s\n' "${rows[@]}" | grep -qx Z; then
    printf 'recognition where there is nothing to recognise (M over Z): %.0f cycles\n' \
        "$(awk -v m="$(median QUIET BARE_Q M)" -v z="$(median QUIET BARE_Q Z)" 'BEGIN { print m - z }')"
fi
