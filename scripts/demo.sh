#!/usr/bin/env bash
# The demo: a simulated sensor on a loopback address, the example scanner
# finding it through a device list file, scanning the belt scene and writing
# a point cloud (PLY) and a height map (PNG).
#   scripts/demo.sh <build directory> [lines]
set -euo pipefail
BUILD=${1:-build/release}
LINES=${2:-3000}
IP=127.22.255.2
BUILD=$(cd "$BUILD" && pwd)
SIM="$BUILD/tools/sim/qxlv-sim"
SCANNER="$BUILD/examples/scanner"
for f in "$SIM" "$SCANNER"; do
  [ -x "$f" ] || { echo "demo: $f is missing; build first (make build)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/qxlv-demo-XXXXXX)
OUT="$BUILD/demo"
mkdir -p "$OUT"
"$SIM" --ip "$IP" --rate 2000 --points 512 --scene belt >"$WORK/sim.log" 2>&1 &
SIM_PID=$!
cleanup() { kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT
for _ in $(seq 50); do grep -q "sensor on" "$WORK/sim.log" 2>/dev/null && break; sleep 0.1; done
grep -q "sensor on" "$WORK/sim.log" || { cat "$WORK/sim.log" >&2; echo "demo: the simulator did not start" >&2; exit 1; }

printf '[Global]\nDeviceCount=1\nDevice0=%s\n' "$IP" >"$WORK/DeviceList.ini"
echo "demo: simulated sensor on $IP; scanning $LINES lines of the belt scene"
(cd "$WORK" && LD_LIBRARY_PATH="$BUILD${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$SCANNER" "$LINES" "$OUT" 2>"$WORK/scanner.log") || {
  tail -20 "$WORK/scanner.log" >&2
  exit 1
}
echo "demo: done; files in $OUT"
