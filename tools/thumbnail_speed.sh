#!/usr/bin/env bash
# Thumbnails per second for a folder of camera-like 12 MP JPEGs with 160 x 120 EXIF previews,
# Tessel's helper against vipsthumbnail on the same files and the same cores:
#
#   tools/thumbnail_speed.sh [BUILD_DIR] [COUNT] [CORES]     (defaults: build, 2000, 4)
#
# Tessel: CORES `tessel --thumbnail-helper` processes, as the grid runs them, each fed its share
# of the files, writing the freedesktop cache into a private folder. "normal" (128) is made from
# the previews, "large" (256) from the photos at a reduced DCT scale, since the previews are too
# small for it. libvips: vipsthumbnail on CORES processes (GNU parallel, many files per process,
# one libvips thread each), writing PNGs of the same size. Both pinned to the same CORES cores.
# Figures only: nothing is asserted. The photos are made once in $TMPDIR and kept for reruns.
# COLD=1 drops the photos from the page cache before each run (dd's nocache, these files only),
# so that both sides read them from the disk; otherwise both read them warm.
set -euo pipefail
build=${1:-build}
count=${2:-2000}
cores=${3:-4}
tessel="$build/app/tessel"
[ -x "$tessel" ] || { echo "no $tessel: build first" >&2; exit 1; }
photos="${TMPDIR:-/tmp}/tessel-preview-photos-$count"
if [ "$(find "$photos" -name '*.jpg' 2>/dev/null | wc -l)" -ne "$count" ]; then
  rm -rf "$photos"
  "$build/tools/make_preview_photos" "$photos" "$count"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpus="0-$((cores - 1))"
find "$photos" -name '*.jpg' | sort > "$work/list"
echo "$count photos, $(du -sh "$photos" | cut -f1), $cores cores ($cpus), $([ "${COLD:-0}" = 1 ] && echo cold || echo warm) page cache, load $(cut -d' ' -f1 /proc/loadavg)"

settle() {
  if [ "${COLD:-0}" = 1 ]; then
    while IFS= read -r file; do dd if="$file" iflag=nocache count=0 status=none; done < "$work/list"
  else
    xargs -d '\n' cat < "$work/list" > /dev/null
  fi
}

rate() { awk -v n="$count" -v s="$1" 'BEGIN { printf "%.0f thumbnails/s (%.2f s)", n / s, s }'; }

tessel_run() {
  local flavor=$1
  rm -rf "$work/cache" && mkdir -p "$work/cache"
  split -n "r/$cores" "$work/list" "$work/share."
  settle
  local start end
  start=$(date +%s.%N)
  for share in "$work"/share.*; do
    (while IFS= read -r file; do printf '%s\t%s\0' "$flavor" "$file"; done < "$share") |
      XDG_CACHE_HOME="$work/cache" taskset -c "$cpus" "$tessel" --thumbnail-helper > "$share.out" &
  done
  wait
  end=$(date +%s.%N)
  local ok
  ok=$(cat "$work"/share.*.out | grep -c '^ok$' || true)
  rm -f "$work"/share.*
  echo "tessel $flavor: $(rate "$(echo "$end - $start" | bc)"), $ok ok"
}

vips_run() {
  local side=$1
  rm -rf "$work/vips" && mkdir -p "$work/vips"
  settle
  local start end
  start=$(date +%s.%N)
  VIPS_CONCURRENCY=1 taskset -c "$cpus" parallel -j "$cores" -X -m -n 50 \
    vipsthumbnail --size "$side" -o "$work/vips/%s.png" :::: "$work/list"
  end=$(date +%s.%N)
  echo "vipsthumbnail $side: $(rate "$(echo "$end - $start" | bc)"), $(ls "$work/vips" | wc -l) written"
}

tessel_run normal
vips_run 128
tessel_run large
vips_run 256
