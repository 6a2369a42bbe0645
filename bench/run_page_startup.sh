#!/bin/sh
# How long the editor's page takes to show its controls: from making the window
# (which starts the browser helper) to the window's first new picture after the
# page's "ready" message, which it sends once its controls are built (the
# picture that shows them; the page said "ready" 25 to 40 ms before). The real
# helper and the page's own files, at 1360 x 880 under Xvfb, RUNS times (5
# unless given); prints each run and the median.
# A loaded machine stretches every phase (process starts, script parsing):
# measure on an idle one.
#
#   bench/run_page_startup.sh [BUILD] [RUNS]
#   e.g. bench/run_page_startup.sh build/release 5
set -eu

build=${1:-build/release}
runs=${2:-5}
picture=$(mktemp --suffix=.png)
trap 'rm -f "$picture"' EXIT

times=
i=0
while [ "$i" -lt "$runs" ]; do
  ms=$(xvfb-run -a -s "-screen 0 1400x900x24" "$build/tests/webview_smoke" --screenshot "$picture" 1360 880 |
    awk '$1 == "shown" { print $2 }')
  [ -n "$ms" ] || { echo "run $((i + 1)): the page never showed its controls" >&2; exit 1; }
  echo "run $((i + 1)): controls after $ms ms"
  times="$times $ms"
  i=$((i + 1))
done
echo "$times" | tr ' ' '\n' | grep . | sort -n | awk '{ t[NR] = $1 } END { print "median: " t[int((NR + 1) / 2)] " ms" }'
