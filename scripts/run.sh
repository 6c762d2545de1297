#!/usr/bin/env bash
# Installs what is missing, builds Tessel and runs it with the given arguments. The arguments
# are taken where the user stands, so `scripts/run.sh view photo.jpg` finds photo.jpg in the
# current folder whatever the folder of the source tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$root/build" -j "$(nproc)" --target tessel >&2
exec "$root/build/app/tessel" "$@"
