#!/usr/bin/env bash
# The HDR-class edit as vips commands: a local-contrast blend over a sigma-80 blur,
# out = src + 0.6 (src - blur(src)), JPEG quality 90 with 4:2:0 chroma. The source is decoded
# once into SCRATCH (tmpfs); the blur uses vips' approximate (integer) path.
#   hdr-vips.sh IN.jpg OUT.jpg SCRATCH
set -euo pipefail
in=$1 out=$2 scratch=$3
vips copy "$in" "$scratch/hdr-src.v"
vips gaussblur "$scratch/hdr-src.v" "$scratch/hdr-blur.v" 80 --precision approximate
vips linear -- "$scratch/hdr-blur.v" "$scratch/hdr-neg.v" -0.6 0
vips linear "$scratch/hdr-src.v" "$scratch/hdr-gain.v" 1.6 0
vips add "$scratch/hdr-gain.v" "$scratch/hdr-neg.v" "$scratch/hdr-sum.v"
vips jpegsave "$scratch/hdr-sum.v" "$out" --Q 90 --subsample-mode on
rm -f "$scratch"/hdr-*.v
