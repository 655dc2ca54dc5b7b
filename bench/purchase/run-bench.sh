#!/bin/bash
# Times the USB path of a purchase (stock clips already resized and cached, a 60 s 1280x720 movie):
# the sales station's join against a shell script running the same ffmpeg command lines, and
# against cp of the three inputs (the bytes that must be copied at the least). Prints the ratios
# (ours / reference: below 1 means we are faster).
#   [BENCH_REPEAT=n] bench/purchase/run-bench.sh [build-dir]   (default ./build; n rounds, default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work="$build/bench/purchase/work"
mkdir -p "$work/day" "$work/stock" "$work/copy"
cmake --build "$build" --target kivo_purchase_bench >/dev/null
bench="$build/bench/purchase/kivo_purchase_bench"
ff=(ffmpeg -v error -y)

movie="$work/day/12345_0930.mov"
if [ ! -f "$movie" ]; then
  echo "making the 60 s 1280x720 movie and the stock clips..."
  "${ff[@]}" -f lavfi -i testsrc2=size=1280x720:rate=30:duration=60 -f lavfi -i anoisesrc=color=pink:amplitude=0.3:d=60 \
    -c:v libx264 -preset veryfast -b:v 4M -pix_fmt yuv420p -c:a aac -b:a 128k "$movie"
  for clip in santaStart santaEnd; do
    "${ff[@]}" -f lavfi -i testsrc2=size=640x480:rate=30:duration=8 -f lavfi -i sine=duration=8 \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$work/stock/$clip.mov"
  done
fi
# The first join resizes the stock clips; every measured run reuses them, as purchases do. Their
# names carry the movie's picture size and sound.
"$bench" "$work/stock/santaStart.mov" "$movie" "$work/stock/santaEnd.mov" "$work/out-ours.mov" >/dev/null 2>&1
start=$(basename "$(ls "$work"/stock/santaStart.1280x720.*.mov | head -1)" .mov)
end=$(basename "$(ls "$work"/stock/santaEnd.1280x720.*.mov | head -1)" .mov)

# The same command lines as the join, in a shell script.
cat >"$work/join.sh" <<SCRIPT
#!/bin/sh
set -e
s="$work/stock"; d="$work/day"; f="ffmpeg"
\$f -i "\$s/$start.mov" -c copy -bsf:v h264_mp4toannexb -f mpegts "\$s/.$start.ts"
\$f -i "\$s/$end.mov" -c copy -bsf:v h264_mp4toannexb -f mpegts "\$s/.$end.ts"
\$f -i "\$d/12345_0930.mov" -ss 00:00:00 -c copy -t 200000 "\$d/.12345_0930.pad.mov"
\$f -i "\$d/.12345_0930.pad.mov" -c copy -bsf:v h264_mp4toannexb -f mpegts "\$d/..12345_0930.pad.ts"
rm -f "$work/out-script.mov"
\$f -i "concat:\$s/.$start.ts|\$d/..12345_0930.pad.ts|\$s/.$end.ts" -c copy -bsf:a aac_adtstoasc "$work/out-script.mov"
rm -f "\$s/.$start.ts" "\$s/.$end.ts" "\$d/.12345_0930.pad.mov" "\$d/..12345_0930.pad.ts"
SCRIPT
chmod +x "$work/join.sh"

# One timed run: prints its wall time in seconds and appends the processor time it and its children
# used to $work/cpu-<name>.txt (a figure that a busy machine changes little); keeps the command's
# standard output.
run_timed() {
  local name=$1 t0 t1
  shift
  t0=$(date +%s%N)
  /usr/bin/time -o "$work/time.txt" -f "%U %S" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; exit 1; }
  t1=$(date +%s%N)
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time.txt" >>"$work/cpu-$name.txt"
  echo "$(( (t1 - t0) / 1000 ))" | awk '{ printf "%.3f\n", $1 / 1e6 }'
}
best() { sort -n | head -1; }
# The contestants run in turns, $BENCH_REPEAT rounds (default 5), so that a load that comes and goes
# on a shared machine meets each of them alike; the best run of each counts.
: >"$work/ours.txt"; : >"$work/inproc.txt"; : >"$work/script.txt"; : >"$work/copy.txt"
rm -f "$work"/cpu-*.txt
for _ in $(seq "${BENCH_REPEAT:-5}"); do
  run_timed ours "$bench" "$work/stock/santaStart.mov" "$movie" "$work/stock/santaEnd.mov" "$work/out-ours.mov" >>"$work/ours.txt"
  # The join inside a running station, without the bench program's own start, as the program times it.
  tail -1 "$work/stdout.txt" >>"$work/inproc.txt"
  run_timed script "$work/join.sh" >>"$work/script.txt"
  rm -f "$work/copy/"*
  run_timed copy cp "$work/stock/$start.mov" "$movie" "$work/stock/$end.mov" "$work/copy/" >>"$work/copy.txt"
done
ours=$(best <"$work/ours.txt"); inproc=$(best <"$work/inproc.txt")
script=$(best <"$work/script.txt"); copy=$(best <"$work/copy.txt")
cpu_ours=$(best <"$work/cpu-ours.txt"); cpu_script=$(best <"$work/cpu-script.txt")
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v o="$ours" -v i="$inproc" -v s="$script" -v c="$copy" -v co="$cpu_ours" -v cs="$cpu_script" 'BEGIN {
  printf "USB join, 60 s 1280x720, cached stock clips: ours %.3f s (the join alone, as in a running station: %.3f s)\n", o, i
  printf "  against the same ffmpeg lines in a shell script: %.3f s   ratio x%.2f, join alone x%.2f (goal <= 1.1)\n", s, o/s, i/s
  printf "  against cp of the three inputs:                  %.3f s   ratio x%.2f, join alone x%.2f\n", c, o/c, i/c
  printf "  processor time, program and its ffmpeg runs: ours %.3f s, script %.3f s   ratio x%.2f\n", co, cs, co/cs }'
