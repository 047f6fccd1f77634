#!/usr/bin/env bash
# The real program waiting with nobody at the controls, in a window on a private Xvfb, its
# chooser in a private tmux pane: resident memory, threads, CPU over a few seconds, and
# whether SDL is mapped. Prints one line of figures. STATE is where it waits:
#   menu     the main menu over the map (the default)
#   box      Choose Box: the rubber band and crosshair following the pointer
#   line     Check Lat: the moving line
#   profile  the profile editor's menu
#   levels   the main menu over the map coloured by level
#   help     the help overlay (F1) over the main menu
#   tools/bench_window_idle.sh [SECONDS] [STATE]   BUILD_DIR selects the build (default
#                                  build-rel), ISOCHECK another binary (an installed one)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
state=${2:-menu}
case $state in
  menu) keys=() ;;
  box) keys=(Return) ;;
  line) keys=(Right Down Down Return) ;;
  profile) keys=(Right Down Down Return Return) ;;
  levels) keys=(c) ;;
  help) keys=(F1) ;;
  *) echo "bench_window_idle: unknown state '$state'" >&2; exit 2 ;;
esac
build=$(realpath "${BUILD_DIR:-build-rel}")
for p in Xvfb tmux xdotool; do
  command -v $p >/dev/null || { echo "bench_window_idle: needs $p" >&2; exit 1; }
done
cmake --build "$build" --target isocheck sample_dataset >/dev/null
binary=$(realpath "${ISOCHECK:-$build/control/isocheck}")
work=$(mktemp -d)
sock="bench-window-idle-$$"
xvfb_pid=
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
exec 3> >(cat >"$work/display")
Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"
cp "$build"/examples/SURVEY.* "$work/"
mkdir -p "$work/config"
tmux -L "$sock" -f /dev/null new-session -d -s s -x 100 -y 30 \
  "cd $work && DISPLAY=$display ISOCHECK_CONFIG_DIR=$work/config $binary; sleep 600"
pane_shows() {
  for _ in $(seq 250); do
    tmux -L "$sock" capture-pane -p -t s | grep -q "$1" && return 0
    sleep 0.02
  done
  echo "bench_window_idle: the pane never showed '$1'" >&2
  exit 1
}
pane_shows "SURVEY"
tmux -L "$sock" send-keys -t s Enter
pane_shows "HIT ANY MOUSE BUTTON"
tmux -L "$sock" send-keys -t s Enter
window=$(DISPLAY=$display xdotool search --sync --onlyvisible --name '^isocheck$' | head -1)
DISPLAY=$display xdotool mousemove --window "$window" 10 10
sleep 1  # the first map is drawn and the menu waits
for k in "${keys[@]}"; do DISPLAY=$display xdotool key "$k"; sleep 0.3; done
pid=$(pgrep -n -f "^$binary$" || true)
[ -n "$pid" ] || { echo "bench_window_idle: no isocheck process" >&2; exit 1; }
sleep 2  # the state settles (a profile scans the file first)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
t0=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
threads=$(awk '/^Threads/ {print $2}' "/proc/$pid/status")
sdl=$(grep -c 'libSDL2' "/proc/$pid/maps" || true)
module=$(awk '$6 ~ /isocheck-window/ {print $6; exit}' "/proc/$pid/maps")
libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
awk -v state="$state" -v a="$t0" -v b="$t1" -v s="$start" -v e="$end" -v hz="$hz" -v rss="$rss" -v th="$threads" \
  -v sdl="$sdl" -v libs="$libs" -v module="$module" 'BEGIN {
  printf "%s, idle %.1f s: %.1f%% of one core, %.1f MB resident, %d threads, %d shared objects mapped (SDL2: %s; window module %s)\n",
    state, e - s, 100 * (b - a) / hz / (e - s), rss / 1024, th, libs, (sdl > 0 ? "yes" : "no"), module }'
