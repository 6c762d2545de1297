#!/usr/bin/env bash
# Re-encode: libjpeg-turbo's decoder piped into its encoder, quality 90 with cjpeg's 4:2:0 chroma.
#   reencode-djpeg-cjpeg.sh IN.jpg OUT.jpg
set -euo pipefail
djpeg "$1" | cjpeg -quality 90 -outfile "$2"
