#!/usr/bin/env bash
# make-corpus.sh OUTDIR [--photo]: the test pictures of the JPEG decoder.
# Draws source pictures (plain-text PPM/PGM, deterministic), encodes them with
# cjpeg in the variants a decoder meets (grey, 4:4:4, 4:2:2, 4:2:0, 4:4:0, odd
# sizes, restart intervals, optimised tables, comments and APP segments, junk
# before SOI, and kinds the decoder refuses), decodes each with
# `djpeg -nosmooth` (plain replication upsampling, as ours) and writes
# OUTDIR/manifest, one line per JPEG: "name.jpg reference.ppm expectation",
# expectation "decode" or "refuse-format" (refused as an unsupported format).
# --photo also writes the 1024 x 768 photo and 500 x 70 banner of the benchmark.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

# draw NAME WIDTH HEIGHT KIND: photo (smooth shading, texture and noise, some
# hard edges), banner (gradient with saturated bars and letters), grey.
draw() {
  awk -v w="$2" -v h="$3" -v kind="$4" 'BEGIN {
    seed = 12345
    grey = kind == "grey"
    print (grey ? "P2" : "P3"); print w, h; print 255
    for (y = 0; y < h; y++) {
      line = ""
      for (x = 0; x < w; x++) {
        seed = (seed * 16807) % 2147483647
        noise = (seed % 21) - 10
        if (kind == "banner") {
          r = 40 + 180 * x / w; g = 60 + 120 * y / h; b = 200 - 150 * x / w
          if ((int(x / 37) % 3) == 0 && y > h / 4 && y < 3 * h / 4 && (int(y / 5) + int(x / 4)) % 2 == 0) { r = 255; g = 240; b = 20 }
          if (x > w - 90 && y > 10 && y < h - 10) { r = 200; g = 10; b = 30 }
        } else {
          r = 128 + 90 * sin(x / 23.0) * cos(y / 31.0) + noise
          g = 110 + 70 * sin((x + y) / 17.0) + noise / 2
          b = 120 + 100 * cos(x / 41.0 - y / 29.0) - noise
          cx = x - w * 0.6; cy = y - h * 0.4
          if (cx * cx + cy * cy < (h / 5) * (h / 5)) { r = 230 + noise; g = 200; b = 40 }
          if (x > w / 8 && x < w / 3 && y > h / 2 && y < h * 0.8) { r = 20; g = 30 + noise; b = 60 }
        }
        if (r < 0) r = 0; if (r > 255) r = 255
        if (g < 0) g = 0; if (g > 255) g = 255
        if (b < 0) b = 0; if (b > 255) b = 255
        if (grey) line = line " " int(0.3 * r + 0.59 * g + 0.11 * b)
        else line = line " " int(r) " " int(g) " " int(b)
      }
      print line
    }
  }' > "$1"
}

draw photo.ppm 227 149 photo
draw grey.pgm 131 77 grey
draw odd17x9.ppm 17 9 photo
draw odd1x1.ppm 1 1 photo
draw odd33x65.ppm 33 65 photo
draw banner.ppm 500 70 banner
if [ "${2:-}" = "--photo" ]; then
  draw photo1024.ppm 1024 768 photo
fi

: > manifest
# encode NAME SOURCE cjpeg-options...: a JPEG and its reference decoding.
encode() {
  local name=$1 source=$2
  shift 2
  cjpeg "$@" -outfile "$name.jpg" "$source"
  djpeg -nosmooth -outfile "$name.ppm" "$name.jpg"
  echo "$name.jpg $name.ppm decode" >> manifest
}
# refuse NAME SOURCE cjpeg-options...: a JPEG the decoder must refuse.
refuse() {
  local name=$1 source=$2
  shift 2
  cjpeg "$@" -outfile "$name.jpg" "$source"
  echo "$name.jpg - refuse-format" >> manifest
}

encode grey grey.pgm
encode c444 photo.ppm -sample 1x1
encode c422 photo.ppm -sample 2x1
encode c420 photo.ppm -sample 2x2
encode c440 photo.ppm -sample 1x2
encode q100 photo.ppm -quality 100 -sample 1x1
encode q10 photo.ppm -quality 10 -baseline
encode optimized photo.ppm -optimize -quality 90
encode restart-rows photo.ppm -restart 1
encode restart-blocks photo.ppm -restart 5B -sample 2x1
encode restart-grey grey.pgm -restart 3B
encode grey-2x2 grey.pgm -sample 2x2 -restart 1B
encode odd17x9 odd17x9.ppm -sample 2x2
encode odd1x1 odd1x1.ppm
encode odd33x65 odd33x65.ppm -sample 2x1 -restart 2B
encode banner banner.ppm -quality 90
encode float-dct photo.ppm -dct float -quality 85

# Comments, APP segments and junk before SOI: the same picture as c420.
wrjpgcom -comment "Tarvo test picture, with FF D9 inside: $(printf '\xff\xd9')" c420.jpg > comment.jpg
echo "comment.jpg c420.ppm decode" >> manifest
{ head -c 2 c420.jpg
  printf '\xff\xe1\x00\x0aExif\x00\x00\xff\xd8'
  printf '\xff\xed\x00\x05ABC'
  printf '\xff\xef\x00\x02'
  tail -c +3 c420.jpg; } > app-segments.jpg
echo "app-segments.jpg c420.ppm decode" >> manifest
{ printf 'JUNK\x00\x01\x02\xff\x00'; cat c420.jpg; } > junk-before-soi.jpg
echo "junk-before-soi.jpg c420.ppm decode" >> manifest

# Kinds outside baseline: progressive, arithmetic coding, and 16-bit
# quantization tables from cjpeg (which marks such a file as extended).
refuse progressive photo.ppm -progressive
refuse arithmetic photo.ppm -arithmetic
refuse extended-q5 photo.ppm -quality 5
