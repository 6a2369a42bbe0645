#!/bin/sh
# The hall's real-time sweep: the longest hall alone at 48 and 96 kHz in blocks of 32 to 1024
# samples, then the whole instrument (16 voices, default program, hall on) at 64, each case
# SECONDS long (60 unless given) on a SCHED_FIFO audio thread, and one table of the results
# (p99.9 and worst callback against the budget, callbacks over budget, the audio thread's and
# the background threads' shares of a core, late periods) with the load average before and
# after. Beside them the control: paced blocks that only spin through clock reads (as long as
# the audio thread's mean block at 48 kHz / 64 with the instrument, and at 96 kHz / 32 with
# the hall): its blocks over budget and longest gap are time the machine itself took from a
# real-time thread. Meant for an otherwise idle machine; run it as a user allowed real-time
# scheduling.
#
#   bench/run_hall_sweep.sh [BUILD_DIR] [CPUS] [SECONDS]
#   e.g. bench/run_hall_sweep.sh build/release 0,1 60
#
# BUILD_DIR holds a Release build with the benchmarks (default build/release); CPUS is the
# taskset list the benchmarks are pinned to (default: every CPU). The JSON of each run stays
# and the programs' output stay in BUILD_DIR/hall-sweep/.
set -eu

build=${1:-build/release}
cpus=${2:-}
seconds=${3:-60}
priority=${QOR_BENCH_REALTIME:-80}
out="$build/hall-sweep"
mkdir -p "$out"

pin() {
    if [ -n "$cpus" ]; then taskset -c "$cpus" "$@"; else "$@"; fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
QOR_BENCH_SECONDS=$seconds QOR_BENCH_REALTIME=$priority pin "$build/bench/processor_hall_bench" \
    --benchmark_filter='hallCallback/.*/zita:1/' --benchmark_out="$out/hall.json" \
    --benchmark_out_format=json >"$out/hall.log" 2>&1
echo "load between: $(cut -d' ' -f1-3 /proc/loadavg)"
QOR_BENCH_SECONDS=$seconds QOR_BENCH_REALTIME=$priority pin "$build/bench/processor_bench" \
    --benchmark_filter='processBlockDefaultProgram/hall:1/block:64/' --benchmark_out="$out/instrument.json" \
    --benchmark_out_format=json >"$out/instrument.log" 2>&1
echo "load before the control: $(cut -d' ' -f1-3 /proc/loadavg)"
QOR_BENCH_SECONDS=$seconds QOR_BENCH_REALTIME=$priority pin "$build/bench/processor_bench" \
    --benchmark_filter='busyLoopControl' --benchmark_out="$out/control.json" \
    --benchmark_out_format=json >"$out/control.log" 2>&1
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out/hall.json" "$out/instrument.json" "$out/control.json" <<'EOF'
import json, sys

def runs(path):
    return [b for b in json.load(open(path))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]

print(f"{'case':<28}{'p99.9 % of budget':>18}{'max ms':>9}{'over budget':>12}{'audio %':>9}{'background %':>13}{'late':>6}")
for b in runs(sys.argv[1]):
    name = b["name"].split("/")
    case = f"hall {name[1].split(':')[1]} Hz, {name[2].split(':')[1]}"
    print(f"{case:<28}{100 * b['p999_of_budget']:>18.1f}{b['max_us'] / 1000:>9.2f}{int(b['over_budget']):>12}"
          f"{100 * b['audio_share']:>9.2f}{100 * b['background_share']:>13.2f}{int(b['late']):>6}")
for b in runs(sys.argv[2]):
    p999 = 100 * b["p999_us"] / b["budget_us"]
    print(f"{'instrument 48000 Hz, 64':<28}{p999:>18.1f}{b['max_us'] / 1000:>9.2f}{int(b['over_budget']):>12}"
          f"{100 * b['core_share']:>9.2f}{'':>13}{int(b['late']):>6}")
for b in runs(sys.argv[3]):
    name = b["name"].split("/")
    case = f"control {name[1].split(':')[1]} Hz, {name[2].split(':')[1]}"
    p999 = 100 * b["p999_us"] / b["budget_us"]
    print(f"{case:<28}{p999:>18.1f}{b['max_us'] / 1000:>9.2f}{int(b['over_budget']):>12}"
          f"{100 * b['core_share']:>9.2f}{'':>13}{'':>6}  longest gap {b['gap_max_us'] / 1000:.2f} ms")
EOF
