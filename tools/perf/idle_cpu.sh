#!/usr/bin/env bash
# What the running program costs while it measures: starts the program on the simulated rig under a
# private Xvfb display, once per page and model, lets it measure for SECONDS (60) and prints
#  - CPU % of one core over the first 10 s and over 10 s .. SECONDS, and the RSS at 10 s, at 60 s (when
#    SECONDS is longer: growth after the first minute) and at SECONDS;
#  - each thread's wake-ups per second over 10 s .. SECONDS (voluntary plus involuntary context
#    switches from /proc/<pid>/task/*/status), busiest first, with its CPU %.
# The page is chosen as a user would: the wheel over the tab bar (xdotool). The program starts with play
# off; F2 switches it on first, as a user does, so the rig plays the page's stimulus.
#
# The simulated rig's pacing thread (kel-simrig) stands in for the sound card and the loudspeaker in
# its room; the figures are given with it and without it ("program").
#
# Usage: tools/perf/idle_cpu.sh [-b BUILD_DIR] [-s SECONDS] [-r "48000 96000"] [-p "FR SPL Scope ..."]
#                               [-o SHOTS_DIR]   (a picture of the screen at the end of each run)
# Needs: Xvfb (xvfb), xdotool, imagemagick (for -o only), and a built program (BUILD_DIR/kelvora).
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=build
SECONDS_RUN=60
RATES="48000 96000"
PAGES="FR SPL Scope Disto Reverb Bass"
SHOTS=""
while getopts "b:s:r:p:o:" opt; do
    case $opt in
    b) BUILD=$OPTARG ;;
    s) SECONDS_RUN=$OPTARG ;;
    r) RATES=$OPTARG ;;
    p) PAGES=$OPTARG ;;
    o) SHOTS=$(realpath "$OPTARG") ;;
    *) sed -n 2,17p "$0"; exit 2 ;;
    esac
done
PROGRAM=$(realpath "$BUILD/kelvora")
for tool in Xvfb xdotool; do
    command -v $tool > /dev/null || { echo "$tool is missing (apt-get install xvfb xdotool)" >&2; exit 2; }
done
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM" >&2; exit 2; }
(( SECONDS_RUN > 10 )) || { echo "SECONDS must be more than 10" >&2; exit 2; }

TICK=$(getconf CLK_TCK)
WORK=$(mktemp -d)
XPID=""
PID=""
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2> /dev/null && wait "$PID" 2> /dev/null
    [ -n "$XPID" ] && kill "$XPID" 2> /dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# A display of our own (Xvfb picks a free number and tells it).
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$WORK/display" > /dev/null 2>&1 &
XPID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
DISP=$(head -1 "$WORK/display")
[ -n "$DISP" ] || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=:$DISP
for _ in $(seq 50); do xdotool getmouselocation > /dev/null 2>&1 && break; sleep 0.1; done

page_index() {
    case $1 in
    FR) echo 0 ;; SPL) echo 1 ;; Scope) echo 2 ;; Disto) echo 3 ;; Reverb) echo 4 ;; Bass) echo 5 ;;
    *) echo "unknown page $1 (FR SPL Scope Disto Reverb Bass)" >&2; exit 2 ;;
    esac
}

# utime + stime of the process (or of one task) in clock ticks.
ticks() { awk '{ print $14 + $15 }' "$1/stat" 2> /dev/null || echo 0; }
rss_mib() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$PID/status"; }
# One line per thread: tid name ticks switches
threads() {
    for t in /proc/$PID/task/*; do
        local tid=${t##*/}
        local sw
        sw=$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status" 2> /dev/null || echo 0)
        printf '%s\t%s\t%s\t%s\n' "$tid" "$(tr ' ' '_' < "$t/comm" 2> /dev/null)" "$(ticks "$t")" "$sw"
    done
}

SUMMARY=$WORK/summary
printf '%-6s %-7s %9s %9s %9s %8s %8s %8s  %s\n' rate page "CPU0-10s" "CPU10-${SECONDS_RUN}s" "program" "RSS10s" \
    "RSS60s" "RSS${SECONDS_RUN}s" "threads above 100 wake-ups/s (window thread: kelvora)" > "$SUMMARY"

for rate in $RATES; do
    for page in $PAGES; do
        idx=$(page_index "$page")
        data=$WORK/data-$rate
        mkdir -p "$data/Kelvora"
        printf '[Simulator]\nModel=%s\n' "$rate" > "$data/Kelvora/Simulator.ini"
        XDG_DATA_HOME=$data KELVORA_AUDIO=sim "$PROGRAM" > "$WORK/log" 2>&1 &
        PID=$!
        # Wait for a window, then for the streams to start (a few seconds in; the start sets the
        # page), then take the largest of the program's windows: the main window (the splash screen
        # and Qt's helper windows are smaller).
        for _ in $(seq 150); do
            [ -n "$(xdotool search --pid "$PID" 2> /dev/null || true)" ] && break
            sleep 0.1
        done
        sleep 8
        win=""
        best=0
        for w in $(xdotool search --pid "$PID" 2> /dev/null || true); do
            eval "$(xdotool getwindowgeometry --shell "$w" 2> /dev/null || echo WIDTH=0 HEIGHT=0)"
            if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then
                best=$((WIDTH * HEIGHT))
                win=$w
            fi
        done
        [ "$best" -gt 100000 ] || { echo "the program opened no main window; its output:" >&2; cat "$WORK/log" >&2; exit 1; }
        # The tab bar lies under the menu and the tool row; each wheel step over it is one page on.
        eval "$(xdotool getwindowgeometry --shell "$win")"
        [ -n "${KELVORA_PERF_DEBUG:-}" ] && echo "window $win at $X,$Y ${WIDTH}x$HEIGHT" >&2
        xdotool mousemove $((X + 60)) $((Y + 65))
        sleep 0.5
        xdotool click 1
        sleep 0.5
        xdotool key F2
        sleep 0.3
        for _ in $(seq "$idx"); do
            xdotool click 5
            sleep 0.3
        done
        xdotool mousemove $((X + 100)) $((Y + 300))
        t0=$(ticks /proc/$PID)
        s0=$(date +%s.%N)
        sleep 10
        t10=$(ticks /proc/$PID)
        s10=$(date +%s.%N)
        rss10=$(rss_mib)
        threads > "$WORK/th10"
        if ((SECONDS_RUN > 60)); then
            # The first minute's end, to tell growth after it from the start-up's.
            sleep 50
            rssMinute=$(rss_mib)
            sleep $((SECONDS_RUN - 60))
        else
            sleep $((SECONDS_RUN - 10))
        fi
        t60=$(ticks /proc/$PID)
        s60=$(date +%s.%N)
        rss60=$(rss_mib)
        ((SECONDS_RUN > 60)) || rssMinute=$rss60
        threads > "$WORK/th60"
        if [ -n "$SHOTS" ]; then
            mkdir -p "$SHOTS"
            import -window root "$SHOTS/$rate-$page.png"
        fi
        kill "$PID"
        wait "$PID" 2> /dev/null || true
        PID=""
        cpu10=$(awk -v a="$t0" -v b="$t10" -v u="$s0" -v v="$s10" -v k="$TICK" 'BEGIN { print (b - a) / k / (v - u) * 100 }')
        cpu60=$(awk -v a="$t10" -v b="$t60" -v u="$s10" -v v="$s60" -v k="$TICK" 'BEGIN { print (b - a) / k / (v - u) * 100 }')
        span=$(awk -v u="$s10" -v v="$s60" 'BEGIN { print v - u }')
        echo "== $rate Hz, page $page: CPU ${cpu10%.*}% / ${cpu60%.*}% of one core, RSS $rss10 / $rss60 MiB"
        # Threads alive at both looks, busiest (most wake-ups) first.
        join -t $'\t' <(sort "$WORK/th10") <(sort "$WORK/th60") |
            awk -F'\t' -v span="$span" -v tick="$TICK" '{
                w = ($7 - $4) / span; c = ($6 - $3) / tick / span * 100
                printf "%8.1f wake-ups/s %6.1f %% CPU  %s (%s)\n", w, c, $2, $1 }' |
            sort -rn > "$WORK/rows"
        head -8 "$WORK/rows"
        rig=$(awk '$6 == "kel-simrig" { print $3 }' "$WORK/rows")
        own=$(awk -v a="$cpu60" -v b="${rig:-0}" 'BEGIN { print a - b }')
        busy=$(awk '$1 > 100 { printf "%s%s %.0f", sep, $6, $1; sep = ", " }' "$WORK/rows")
        printf '%-6s %-7s %8.1f%% %8.1f%% %8.1f%% %7sM %7sM %7sM  %s\n' "$rate" "$page" "$cpu10" "$cpu60" "$own" \
            "$rss10" "$rssMinute" "$rss60" "${busy:-none}" >> "$SUMMARY"
    done
done
echo
cat "$SUMMARY"
