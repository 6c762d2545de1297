#!/usr/bin/env bash
# A vignette mask of WIDTH x HEIGHT for light-vips.sh: 1 in the centre falling to 0.6 in the
# corners, as a one-band float vips image. Made once per size, not timed.
#   vignette-mask-vips.sh WIDTH HEIGHT MASK.v SCRATCH
set -euo pipefail
w=$1 h=$2 mask=$3 scratch=$4
vips xyz "$scratch/xy.v" "$w" "$h"
vips linear -- "$scratch/xy.v" "$scratch/centred.v" "1 1" "-$((w / 2)) -$((h / 2))"
vips multiply "$scratch/centred.v" "$scratch/centred.v" "$scratch/squares.v"
vips bandmean "$scratch/squares.v" "$scratch/mean.v"
corner=$(( (w / 2) * (w / 2) / 2 + (h / 2) * (h / 2) / 2 ))
vips linear -- "$scratch/mean.v" "$mask" "$(awk "BEGIN { print -0.4 / $corner }")" 1
rm -f "$scratch"/xy.v "$scratch"/centred.v "$scratch"/squares.v "$scratch"/mean.v
