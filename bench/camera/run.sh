#!/usr/bin/env bash
# Records SECONDS (default 60) of 1280x720 at 30 pictures a second from the test-pattern camera
# through the whole camera station, encoded at full size, and reports the pictures dropped, the
# station's CPU use while recording, and the time from "StopRecording" to
# "statusMovieThumbnailCreated".
#   bench/camera/run.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || exec dbus-run-session -- "$0" "$@"
build="${1:-build}"
seconds="${2:-60}"
bin="$(cd "$build" && pwd)/Kivo-Video.app/bin"
home="$(mktemp -d)"
trap 'kill $station $listener 2>/dev/null || true; rm -rf "$home"' EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state"
export KIVO_UNATTENDED=1 KIVO_TEST_DEVICES=1 QT_QPA_PLATFORM=offscreen

run() {
  "$bin/kivo-defaults" write prefStartupMode -int 1
  "$bin/kivo-defaults" write prefInterfaceWithKivo -bool YES
  "$bin/kivo-defaults" write prefAutoSaveWithoutPrompting -bool YES
  "$bin/kivo-defaults" write prefSelectedVideoCompressionIndex -int 3   # HD720: 1280x720, no scaling
  "$bin/kivo-video" >/dev/null 2>&1 & station=$!
  "$bin/kivo-notify" listen kivoXNotification > "$home/statuses" 2>/dev/null & listener=$!
  sleep 5
  post() { "$bin/kivo-notify" post KivoVideoAppNotification senderApp=BENCH "$@"; }
  post action=SetCustomerID customerID=BENCH1 folderPath="$home/out"
  ticks() { awk '{print $14+$15}' "/proc/$station/stat"; }
  cpu0=$(ticks); t0=$(date +%s.%N)
  post action=StartRecording
  sleep "$seconds"
  cpu1=$(ticks); t1=$(date +%s.%N)
  stop=$(date +%s.%N)
  post action=StopRecording
  while ! grep -q statusMovieThumbnailCreated "$home/statuses"; do sleep 0.05; done
  done=$(date +%s.%N)
  log=$(cat "$home"/.local/state/Kivo/Logs/*.log)
  line=$(grep -o 'Recording .*pictures written, [0-9]* dropped' <<<"$log" | tail -1)
  frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$home/out/BENCH1_001.mp4")
  hz=$(getconf CLK_TCK)
  awk -v c0="$cpu0" -v c1="$cpu1" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v s="$stop" -v d="$done" \
      -v frames="$frames" -v secs="$seconds" -v line="$line" 'BEGIN {
    printf "recorded %d s: %s\n", secs, line
    printf "pictures in the movie: %d of %d expected (%.1f%%)\n", frames, secs*30, 100*frames/(secs*30)
    printf "station CPU while recording: %.0f%% of one core\n", 100*(c1-c0)/hz/(t1-t0)
    printf "StopRecording -> statusMovieThumbnailCreated: %.2f s\n", d-s
  }'
}
run
