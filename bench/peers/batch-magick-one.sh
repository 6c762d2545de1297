#!/usr/bin/env bash
# One file of the batch recipe in ImageMagick: brightness/contrast, saturation, unsharp mask,
# a 90 % centre crop, JPEG quality 90 with 4:2:0 chroma, under bench/peers/policy.xml, whose
# limits let it finish in memory.
#   batch-magick-one.sh IN.jpg OUT.jpg
set -euo pipefail
/usr/bin/convert "$1" -brightness-contrast -4x15 -modulate 100,120 -unsharp 0x1 \
  -gravity center -crop 90%x90%+0+0 +repage -quality 90 -sampling-factor 4:2:0 "$2"
