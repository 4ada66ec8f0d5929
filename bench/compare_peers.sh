#!/usr/bin/env bash
# tav1-batch beside libvips and GraphicsMagick on the same pictures, best of N
# runs of each in one go, with each run's peak memory.
#
#   bench/compare_peers.sh [--tav1 PATH] [--sizes "16 64"] [--runs 3] [--work DIR]
#
# Pictures: photograph-like, made once with ImageMagick from a fixed seed
# (plasma, blurred, Gaussian grain) at 4000 x 4000 (16 MP) and 8000 x 8000
# (64 MP), kept in the work folder as JPEG (quality 90), PNG and BMP.
# Corrections: levels only, and levels with saturation x1.5.
#
# What each program does:
#   tav1-batch   the correction itself; JPEG quality 90 (4:2:0, as libjpeg's
#                defaults), PNG at zlib level 9.
#   vips         maplut with the CLUT tav1-batch exports, so its pixels are
#                tav1's; jpegsave Q=90 subsample-mode=on (4:2:0), pngsave
#                compression=9 filter=all (libpng's adaptive filters), BMP
#                through vips' ImageMagick saver. Saturation x1.5 is chroma x1.5
#                in LCh, three vips commands joined by .v files in the work
#                folder: not tav1's formula, and its pixels differ.
#   gm convert   -level 3.92157%,1.0,96.0784% (ends 10 and 245 of 255, the
#                levels of the correction; its pixels came out identical, so
#                its PNG is libpng's single stream at level 9 of tav1's rows);
#                -quality 90 -sampling-factor 2x2 for JPEG, -quality 95 (zlib
#                level 9, adaptive filters) for PNG; saturation x1.5 is
#                -modulate 100,150 (HSL, again not tav1's formula).
# A peer that is not installed is left out (scripts/deps.sh libvips-tools
# graphicsmagick installs both). Wall-clock times on a shared machine are
# noisy: the load average is printed with the results.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
tav1="$root/build/tav1-batch"
sizes="16 64"
runs=3
work="${TMPDIR:-/tmp}/tav1-compare-peers"
while [ $# -gt 0 ]; do
  case "$1" in
    --tav1) tav1="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
    *) echo "compare_peers: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$tav1" ] || { echo "compare_peers: no tav1-batch at $tav1 (build it first)" >&2; exit 2; }
command -v convert >/dev/null || { echo "compare_peers: ImageMagick's convert makes the pictures; not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare_peers: /usr/bin/time (package time) measures the peak memory; not installed" >&2; exit 2; }
have_vips=0; command -v vips >/dev/null && have_vips=1
have_gm=0; command -v gm >/dev/null && have_gm=1
[ $have_vips = 1 ] || echo "compare_peers: vips not installed, left out" >&2
[ $have_gm = 1 ] || echo "compare_peers: gm not installed, left out" >&2

mkdir -p "$work"
out="$work/out"
mkdir -p "$out"
# Gamma step 0 and the same ends on every channel, so that GraphicsMagick's
# -level is the same correction.
params="10,0,245,10,0,245,10,0,245"
: > "$work/empty.ini"  # the correction comes from the command line alone
tav1_settings=(--settings "$work/empty.ini" --params "$params" --order 0 --origin 0 --kido-rdc 0 --satu-rdc 0)
clut="$work/clut.png"
rm -f "$clut"
"$tav1" "${tav1_settings[@]}" --export-clut "$clut" 2>/dev/null

# ImageMagick's resource policy (Debian's: 256 MiB of pixel cache) refuses a
# whole 64 MP picture, so that one is four 16 MP tiles of other seeds, joined
# by GraphicsMagick or vips.
make_pictures() {  # $1 = megapixels; false when they cannot be made
  local base="$work/photo$1"
  [ -f "$base.bmp" ] && return 0
  local side=$(( $1 == 64 ? 4000 : ($1 == 16 ? 4000 : 2000) ))
  echo "making the $1 MP photograph-like pictures..." >&2
  tile() {  # seed, file
    convert -size "${side}x${side}" -seed "$1" plasma:fractal -blur 0x2 -seed $(( $1 + 100 )) -attenuate 0.25 \
      +noise Gaussian -type TrueColor "BMP3:$2"
  }
  if [ "$1" != 64 ]; then
    tile 1 "$base.bmp"
  else
    for i in 1 2 3 4; do tile $i "$work/tile$i.bmp"; done
    if [ $have_gm = 1 ]; then
      gm convert "$work/tile1.bmp" "$work/tile2.bmp" +append "$work/top.bmp"
      gm convert "$work/tile3.bmp" "$work/tile4.bmp" +append "$work/bottom.bmp"
      gm convert "$work/top.bmp" "$work/bottom.bmp" -append "BMP3:$base.bmp"
    elif [ $have_vips = 1 ]; then
      vips arrayjoin "$work/tile1.bmp $work/tile2.bmp $work/tile3.bmp $work/tile4.bmp" "$work/joined.v" --across 2
      vips copy "$work/joined.v" "$base.bmp"
    else
      echo "compare_peers: joining the 64 MP picture needs gm or vips; left out" >&2
      return 1
    fi
    rm -f "$work"/tile?.bmp "$work/top.bmp" "$work/bottom.bmp" "$work/joined.v"
  fi
  # JPEG and PNG through GraphicsMagick where it is there (no such policy).
  local conv=(convert)
  [ $have_gm = 1 ] && conv=(gm convert)
  "${conv[@]}" "$base.bmp" -quality 90 -sampling-factor 2x2 "$base.jpg"
  "${conv[@]}" "$base.bmp" -quality 75 "$base.png"
}

# Best wall time of $runs runs and the peak memory of that run: "seconds MB",
# or "failed".
best_of() {
  local best="" mem="" t m
  for ((i = 0; i < runs; i++)); do
    rm -f "$out"/* "$work"/*.v
    if ! /usr/bin/time -o "$work/time.txt" -f "%e %M" "$@" >/dev/null 2>"$work/err.txt"; then
      echo "compare_peers: failed: $* ($(tail -1 "$work/err.txt"))" >&2
      echo failed
      return
    fi
    read -r t m < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; mem=$m; fi
  done
  printf "%s %d" "$best" $(( mem / 1024 ))
}

vips_sat() {  # input, output: maplut, then chroma x1.5 in LCh
  vips maplut "$1" "$work/a.v" "$clut" && vips colourspace "$work/a.v" "$work/b.v" lch &&
    vips linear "$work/b.v" "$work/c.v" "1 1.5 1" "0 0 0" && vips colourspace "$work/c.v" "$2" srgb
}
export -f vips_sat
export work clut

printf "load average: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-6s %-5s %-14s %16s %16s %16s\n" size fmt correction tav1-batch vips gm
for mp in $sizes; do
  make_pictures "$mp" || continue
  for fmt in jpg png bmp; do
    in="$work/photo$mp.$fmt"
    case $fmt in
      jpg) vsave="[Q=90,subsample-mode=on]"; gmopts=(-quality 90 -sampling-factor 2x2) ;;
      png) vsave="[compression=9,filter=all]"; gmopts=(-quality 95) ;;
      bmp) vsave=""; gmopts=() ;;
    esac
    for corr in levels levels+sat1.5; do
      sat=(); gmsat=()
      if [ $corr != levels ]; then sat=(--saturation 15); gmsat=(-modulate 100,150); fi
      t=$(best_of "$tav1" "${tav1_settings[@]}" "${sat[@]}" --quality 90 --overwrite -o "$out/t.$fmt" "$in")
      bytes="tav1 $(stat -c %s "$out/t.$fmt" 2>/dev/null || echo -)"
      v="-"; g="-"
      if [ $have_vips = 1 ]; then
        if [ $corr = levels ]; then
          v=$(best_of vips maplut "$in" "$out/v.$fmt$vsave" "$clut")
        else
          v=$(best_of bash -c 'vips_sat "$1" "$2"' _ "$in" "$out/v.$fmt$vsave")
        fi
        bytes="$bytes, vips $(stat -c %s "$out/v.$fmt" 2>/dev/null || echo -)"
      fi
      if [ $have_gm = 1 ]; then
        g=$(best_of gm convert "$in" -level 3.92157%,1.0,96.0784% "${gmsat[@]}" "${gmopts[@]}" "$out/g.$fmt")
        bytes="$bytes, gm $(stat -c %s "$out/g.$fmt" 2>/dev/null || echo -)"
      fi
      fmtcol() { case "$1" in -|failed) echo "$1"; return ;; esac; awk -v s="${1% *}" -v m="${1#* }" 'BEGIN{printf "%.2f s %5d MB", s, m}'; }
      printf "%-6s %-5s %-14s %16s %16s %16s\n" "${mp}MP" "$fmt" "$corr" "$(fmtcol "$t")" "$(fmtcol "$v")" "$(fmtcol "$g")"
      # Output sizes in bytes: for PNG levels only, gm's file is a single-stream
      # libpng level 9 write of the very rows tav1-batch writes.
      [ $fmt = png ] && echo "       bytes: $bytes"
    done
  done
done
# Many pictures: jobs and the threads of each picture share the cores, so one
# job per core must not be slower than one job at a time.
for mp in ${sizes%% *}; do  # the first size only
  [ -f "$work/photo$mp.jpg" ] || continue
  mkdir -p "$work/many"
  for i in 1 2 3 4; do ln -sf "$work/photo$mp.jpg" "$work/many/p$i.jpg"; done
  for fmt in jpg png; do
    line="4 x ${mp}MP jpg -> $fmt:"
    for j in 1 $(nproc); do
      r=$(best_of "$tav1" "${tav1_settings[@]}" --quality 90 --overwrite --format "$fmt" -j "$j" --out-dir "$out" \
            "$work"/many/p?.jpg)
      line="$line  -j $j $(awk -v s="${r% *}" 'BEGIN{printf "%.2f s", s}')"
    done
    echo "$line"
  done
done
printf "load average: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
