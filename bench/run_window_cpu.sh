#!/bin/sh
# What an open editor window costs: the processor and its editor in a window under Xvfb, and
# the processor time of the browser helper, WebKit's processes, the program and the X server
# over SECONDS (20 unless given) in each phase: the page idle, sixteen voices sounding, the
# window hidden. Percent of one core; per-process CPU time, so other load on the machine
# changes the figures less than it would a rate, but an idle machine is still best.
#
# With "floor", what WebKit alone takes for repaints of the pictures' size (no page of ours).
#
#   bench/run_window_cpu.sh [PROGRAM] [SECONDS] [floor]
#   e.g. bench/run_window_cpu.sh build/release/bench/window/window_cpu 20
set -eu

program=${1:-build/release/bench/window/window_cpu}
seconds=${2:-20}
case ${3:-} in
  "") exec xvfb-run -a -s "-screen 0 1400x900x24" "$program" "$seconds" ;;
  floor) exec xvfb-run -a -s "-screen 0 1400x900x24" "$program" --floor "$seconds" ;;
  *) echo "usage: bench/run_window_cpu.sh [PROGRAM] [SECONDS] [floor]" >&2; exit 2 ;;
esac
