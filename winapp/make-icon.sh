#!/bin/sh
# Makes t728k-upl.ico from the Linux icon, app/t728k-upl.png, with ImageMagick:
# first its 32 x 32 image in 16 colours, the window's and the program file's icon,
# then the same picture at the other sizes Windows shows (title bar, taskbar,
# Explorer's views up to large icons), enlarged pixel for pixel so that Windows
# need not stretch it. No 256 x 256 image: ImageMagick would store it uncompressed,
# 270 kB in the program file for Explorer's extra large view alone.
#
#   winapp/make-icon.sh     (run again when the PNG changes; the result is committed)
set -eu
cd "$(dirname "$0")"
png=../app/t728k-upl.png
convert "$png" -alpha off -colors 16 -type Palette \
  \( "$png" -alpha on -scale 16x16 -type TrueColorAlpha \) \
  \( "$png" -alpha on -scale 24x24 -type TrueColorAlpha \) \
  \( "$png" -alpha on -sample 48x48 -type TrueColorAlpha \) \
  \( "$png" -alpha on -sample 64x64 -type TrueColorAlpha \) \
  t728k-upl.ico
