#!/usr/bin/env bash
# One file of the batch recipe as vips commands: brightness/contrast, saturation (chroma in
# LCh), unsharp mask, a 90 % centre crop, JPEG quality 90 with 4:2:0 chroma. Intermediates in
# SCRATCH (tmpfs) under the output's name, so that parallel copies do not collide.
#   batch-vips-one.sh IN.jpg OUT.jpg SCRATCH
set -euo pipefail
in=$1 out=$2 scratch=$3
t="$scratch/$(basename "$out" .jpg)"
w=$(vipsheader -f width "$in")
h=$(vipsheader -f height "$in")
vips linear --uchar -- "$in" "$t-1.v" 1.15 -10
vips colourspace "$t-1.v" "$t-2.v" lch
vips linear "$t-2.v" "$t-3.v" "1 1.2 1" "0 0 0"
vips colourspace "$t-3.v" "$t-4.v" srgb
vips sharpen "$t-4.v" "$t-5.v" --sigma 1
vips extract_area "$t-5.v" "$t-6.v" $((w / 20)) $((h / 20)) $((w * 9 / 10)) $((h * 9 / 10))
vips jpegsave "$t-6.v" "$out" --Q 90 --subsample-mode on
rm -f "$t"-[1-6].v
