#!/usr/bin/env bash
# The light edit as vips commands: sharpen, a linear brightness/contrast change, a multiply by a
# vignette mask, JPEG quality 90 with 4:2:0 chroma as Tessel writes it. Intermediates are vips'
# own uncompressed files in SCRATCH (tmpfs), which vips maps instead of reading. MASK is the
# vignette of the photo's size as a one-band float image (vignette-mask-vips.sh makes it).
#   light-vips.sh IN.jpg OUT.jpg MASK.v SCRATCH
set -euo pipefail
in=$1 out=$2 mask=$3 scratch=$4
vips sharpen "$in" "$scratch/light1.v" --sigma 1
vips linear --uchar -- "$scratch/light1.v" "$scratch/light2.v" 1.1 -12
vips multiply "$scratch/light2.v" "$mask" "$scratch/light3.v"
vips jpegsave "$scratch/light3.v" "$out" --Q 90 --subsample-mode on
rm -f "$scratch"/light[123].v
