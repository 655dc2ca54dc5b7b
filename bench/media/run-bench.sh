#!/bin/bash
# Times the media engine against the ffmpeg tool doing the same work, side by side in one run, on a
# generated 1920x1080 30 fps 60 s H.264/AAC movie; prints wall-time and peak-memory ratios
# (ours / ffmpeg: below 1 means we are faster or smaller).
#   [BENCH_REPEAT=n] bench/media/run-bench.sh [build-dir]   (default ./build; the bench is built if needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work="$build/bench/media/work"
mkdir -p "$work"
cmake --build "$build" --target kivo_media_bench >/dev/null
bench="$build/bench/media/kivo_media_bench"
ff=(ffmpeg -v error -y)

src="$work/source-1080p30-60s.mp4"
short="$work/source-1080p30-20s.mp4"
if [ ! -f "$src" ]; then
  echo "making the 60 s source movie..."
  "${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 -f lavfi -i anoisesrc=color=pink:amplitude=0.3:d=60 \
    -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 128k "$src"
fi
[ -f "$short" ] || "${ff[@]}" -i "$src" -t 20 -c copy "$short"
button="$root/resources/images/PlayButton.png"
# A bundle that holds the play symbol, so the thumbnail job draws it as the program does.
mkdir -p "$work/bundle/share/images"
cp "$button" "$work/bundle/share/images/"
export KIVO_BUNDLE_DIR="$work/bundle"

# measure COMMAND...: prints "seconds peak-kilobytes", the best of $BENCH_REPEAT runs (default 1;
# on a busy machine more runs give steadier ratios); a failed run is reported.
measure() {
  local best=""
  for _ in $(seq "${BENCH_REPEAT:-1}"); do
    if ! /usr/bin/time -o "$work/time.txt" -f "%e %M" "$@" >/dev/null 2>"$work/stderr.txt"; then
      echo "failed: $*" >&2
      cat "$work/stderr.txt" >&2
      exit 1
    fi
    best=$(printf "%s\n%s\n" "$best" "$(tail -1 "$work/time.txt")" | awk 'NF == 2' | sort -n | head -1)
  done
  echo "$best"
}

row() { # row LABEL "ours" "ffmpeg"
  read -r ot om <<<"$2"
  read -r ft fm <<<"$3"
  awk -v l="$1" -v ot="$ot" -v om="$om" -v ft="$ft" -v fm="$fm" 'BEGIN {
    printf "%-34s %8.2f s %8.2f s   time x%5.2f   %7.0f MB %7.0f MB   memory x%5.2f\n",
           l, ot, ft, ot/ft, om/1024, fm/1024, om/fm }'
}

printf "%-34s %10s %10s   %-11s   %10s %10s   %s\n" "job" "ours" "ffmpeg" "time ratio" "ours" "ffmpeg" "memory ratio"

rm -f "$work"/out-*
row "re-encode 854x480 1000 kbps" \
  "$(measure "$bench" reencode "$src" "$work/out-ours.mov" 854 480 1000)" \
  "$(measure "${ff[@]}" -i "$src" -map 0:v:0 -map 0:a:0 -s 854x480 -r 15 -c:v libx264 -b:v 1024000 \
       -c:a aac -b:a 128k -ar 22050 -ac 2 -f mov "$work/out-ff.mov")"

rm -f "$work"/out-* "$work"/thumb*
row "thumbnail (0.5 s, play symbol)" \
  "$(measure "$bench" thumbnail "$src" "$work/thumb-ours.mp4")" \
  "$(measure "${ff[@]}" -ss 0.5 -i "$src" -i "$button" -filter_complex "overlay=(W-w)/2:(H-h)/2" -frames:v 1 \
       -q:v 2 "$work/thumb-ff.jpg")"

row "pass-through trim 20 s (from 20.5 s)" \
  "$(measure "$bench" trim "$src" "$work/out-ours.mov" 20.5 20)" \
  "$(measure "${ff[@]}" -ss 20.5 -i "$src" -t 20 -c copy -f mov "$work/out-ff.mov")"

rm -f "$work"/out-*
printf "file '%s'\nfile '%s'\n" "$src" "$src" >"$work/list.txt"
row "join 60 s + 60 s (same format)" \
  "$(measure "$bench" join "$work/out-ours.mov" "$src" "$src")" \
  "$(measure "${ff[@]}" -f concat -safe 0 -i "$work/list.txt" -c copy -f mov "$work/out-ff.mov")"
rm -f "$work"/out-*
small="$work/source-640x480-10s.mp4"
[ -f "$small" ] || "${ff[@]}" -f lavfi -i testsrc2=size=640x480:rate=30:duration=10 \
  -f lavfi -i anoisesrc=color=pink:amplitude=0.3:d=10 -c:v libx264 -preset veryfast -c:a aac "$small"
tenth="$work/source-1080p30-10s.mp4"
[ -f "$tenth" ] || "${ff[@]}" -i "$src" -t 10 -c copy "$tenth"
row "join 10 s 1080p + 10 s 640x480" \
  "$(measure "$bench" join "$work/out-ours.mov" "$tenth" "$small")" \
  "$(measure "${ff[@]}" -i "$tenth" -i "$small" -filter_complex \
       "[1:v]scale=1440:1080,pad=1920:1080:240:0,setsar=1[b];[0:v]setsar=1[a];[a][0:a][b][1:a]concat=n=2:v=1:a=1[v][s]" \
       -map "[v]" -map "[s]" -c:v libx264 -c:a aac -b:a 128k -f mov "$work/out-ff.mov")"
rm -f "$work"/out-*

echo
echo "memory against the movie's length (our re-encoder, 20 s and 60 s of the same movie):"
read -r _ m20 <<<"$(measure "$bench" reencode "$short" "$work/out-20.mov" 854 480 1000)"
read -r _ m60 <<<"$(measure "$bench" reencode "$src" "$work/out-60.mov" 854 480 1000)"
awk -v a="$m20" -v b="$m60" 'BEGIN { printf "  20 s: %.0f MB   60 s: %.0f MB   ratio x%.2f\n", a/1024, b/1024, b/a }'
rm -f "$work"/out-*
