#!/usr/bin/env bash
# Installs what is missing, builds Tessel and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build -j "$(nproc)" --target tessel >&2
exec build/app/tessel "$@"
