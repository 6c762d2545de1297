#!/usr/bin/env bash
# Installs what is missing, builds Tessel and runs every test. CI runs exactly this.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# No source includes a header of a higher layer.
python3 scripts/check_layers.py

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

# The window tests need a display; start a virtual one when there is none.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  sleep 1
fi
# The accessibility tests reach the application over AT-SPI, through a session bus of this run's
# own; the accessibility bus it activates keeps its socket in a private runtime folder, apart
# from any other session on the machine.
runtime_dir=$(mktemp -d)
bus_run=(env XDG_RUNTIME_DIR="$runtime_dir")
command -v dbus-run-session >/dev/null && bus_run+=(dbus-run-session --)
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$runtime_dir"' EXIT

"${bus_run[@]}" ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 --no-tests=error | tee build/ctest.log

# The engine and its tests again under the sanitizers, then a bounded fuzz run.
bash scripts/sanitize.sh 2>&1 | tee build/sanitize.log
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash scripts/fuzz.sh

# One closing line for every test run above (each ctest has stopped this script on a failure).
passed=$(cat build/ctest.log build/sanitize.log |
  sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' | awk '{ total += $1 } END { print total + 0 }')
echo "tests: ${passed} passed, 0 failed"
