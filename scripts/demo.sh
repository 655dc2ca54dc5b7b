#!/usr/bin/env bash
# demo.sh [--bundle BUNDLE] [--auto] [--kiosk] [DIR]
#
# A whole event on one machine: a fresh event folder under DIR (a temporary folder when none is
# given) with a lead-in and a lead-out title card, and the three stations (camera, sales, DVD / USB
# output), each with a preferences folder of its own but the same event folders, with the test
# devices, on the session bus. Without --auto it says what to press where and runs until Ctrl-C;
# with --auto it takes one customer from the point-of-sale request to a DVD image and a USB stick
# (a folder) by itself and ends with a summary. Either way it stops the three stations it started,
# and nothing else, when it ends.
#
# BUNDLE is the program's bundle folder (default: build/Kivo-Video.app beside this script's folder).
# KIVO_DEMO_RECORD_SECONDS sets the length of the --auto recording (4 by default).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
arguments=("$@")
bundle="${KIVO_BUILD_DIR:-$here/build}/Kivo-Video.app"
auto=0
kiosk=0
parent=""
while [ $# -gt 0 ]; do
  case "$1" in
    --auto) auto=1 ;;
    --kiosk) kiosk=1 ;;
    --bundle) bundle="${2:?--bundle needs a folder}"; shift ;;
    -h|--help) sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "demo: unknown option $1" >&2; exit 2 ;;
    *) parent="$1" ;;
  esac
  shift
done

bin="$bundle/bin"
for tool in kivo-video kivo-defaults kivo-notify; do
  [ -x "$bin/$tool" ] || { echo "demo: $bin/$tool is missing; build first (./kivo build)" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "demo: ffmpeg is missing (scripts/install-deps.sh)" >&2; exit 1; }

# The stations meet on the session bus; a shell without one (ssh, a console) gets a private one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${KIVO_DEMO_IN_BUS:-}" ]; then
  if [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  else
    echo "demo: no session bus here; the stations get a private one" >&2
    KIVO_DEMO_IN_BUS=1 exec dbus-run-session -- "$0" "${arguments[@]}"
  fi
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "demo: no screen here; the stations run without windows" >&2
  export QT_QPA_PLATFORM=offscreen
fi

# ---------------------------------------------------------------------------------------------------
# The event folder and the stations' own folders.
if [ -n "$parent" ]; then mkdir -p "$parent"; else parent="${TMPDIR:-/tmp}"; fi
root="$(mktemp -d "$(cd "$parent" && pwd)/kivo-demo-XXXXXX")"
event="$root/Kivo Event"
stations="$root/stations"
stick="$event/USB Stick"
images="$event/DVD Images"
joined="$root/tmp" # the sales station's TMPDIR: where the movie for the stick is made
mkdir -p "$event"/{"Master Originals","To Be Burned",Finished,"Stock Clips",Scratch} "$stick" "$images" "$joined"

seconds_since() { awk -v from="$1" -v to="$(date +%s.%N)" 'BEGIN { printf "%6.1f s", to - from }'; }
started_at=$(date +%s.%N)
steps=()
step_started=$started_at
step() { # TEXT: the step that just ended, with its time
  steps+=("$(seconds_since "$step_started")  $1")
  step_started=$(date +%s.%N)
  [ $auto = 1 ] && echo "  done: $1"
  return 0
}
fail() {
  echo "demo: FAILED: $1" >&2
  echo "demo: the stations' logs are in $stations/*/logs/Kivo/Logs" >&2
  exit 1
}

# Title cards: a colour each, with the title drawn when ffmpeg has drawtext and a font is there.
font="$(fc-match -f '%{file}' sans 2>/dev/null || true)"
[ -f "$font" ] || font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
drawtext=0
if [ -f "$font" ] && ffmpeg -hide_banner -filters 2>/dev/null | grep -q ' drawtext '; then drawtext=1; fi
card() { # FILE COLOUR TITLE
  local text=()
  if [ $drawtext = 1 ]; then
    text=(-vf "drawtext=fontfile='$font':text='$3':fontcolor=white:fontsize=48:x=(w-tw)/2:y=(h-th)/2")
  fi
  ffmpeg -v error -y -f lavfi -i "color=c=$2:s=640x360:r=30:d=2" -f lavfi \
    -i "anullsrc=r=48000:cl=mono" -t 2 "${text[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
    -c:a aac -shortest "$event/Stock Clips/$1"
}
card LeadIn.mov 0x1030a0 "Welcome" || fail "making the lead-in card"
card LeadOut.mov 0x108030 "Thank you" || fail "making the lead-out card"
step "event folder and title cards"

# Each station's preferences folder, log folder and cache lie under stations/NAME.
prefs() { # STATION KEY TYPE VALUE...
  local station="$1"; shift
  KIVO_CONFIG_DIR="$stations/$station/preferences" "$bin/kivo-defaults" write "$@" >/dev/null
}
for station in camera sales output; do
  mkdir -p "$stations/$station"
  prefs "$station" prefDailyDateFormat -string yyyyMMdd
  prefs "$station" prefOriginalVideosFolder -string "$event/Master Originals"
  prefs "$station" prefToBeBurnedFolder -string "$event/To Be Burned"
  prefs "$station" prefFinishedDvdFolder -string "$event/Finished"
  prefs "$station" prefMasterDvdFolderFolder -string "$event/Stock Clips"
  prefs "$station" prefLocalWorkingFolder -string "$event/Scratch"
  prefs "$station" prefBeginningChapterName -string LeadIn.mov
  prefs "$station" prefEndingChapterName -string LeadOut.mov
done
prefs camera prefStartupMode -int 1
prefs camera prefInterfaceWithKivo -bool YES
prefs camera prefAutoSaveWithoutPrompting -bool YES
prefs sales prefStartupMode -int 2
prefs sales prefRunSalesWindowInKioskMode -bool "$([ $kiosk = 1 ] && echo YES || echo NO)"
prefs sales prefFindNextCustomerById -bool NO
prefs sales prefDoBurnUSBFlash -bool NO
prefs sales prefDoAllowMovieToBeEdited -bool NO
# The flash writer is the sales station's child and reads its preferences.
prefs sales prefFlashWriterTargetFolders -array "$stick"
prefs output prefStartupMode -int 3
prefs output prefDvdBurnerDevice -string ""
prefs output prefDvdImageFolder -string "$images"
prefs output prefFlashWriterTargetFolders -array "$stick"

# ---------------------------------------------------------------------------------------------------
# The three stations. Closing the demo stops exactly these (the sales station then quits its flash
# writer); a disc image still being made finishes on its own.
pids=()
stuck=() # stations that had to be killed
stop_stations() {
  trap - EXIT INT TERM
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
      echo "demo: station $pid did not quit; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      stuck+=("$pid")
    fi
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_stations EXIT
trap 'exit 130' INT TERM

start_station() { # STATION
  local home="$stations/$1"
  mkdir -p "$home/logs" "$home/cache"
  env KIVO_CONFIG_DIR="$home/preferences" XDG_STATE_HOME="$home/logs" XDG_CACHE_HOME="$home/cache" \
    TMPDIR="$joined" KIVO_TEST_DEVICES=1 ${unattended:+KIVO_UNATTENDED=1} \
    "$bin/kivo-video" >"$home/console.log" 2>&1 &
  pids+=($!)
}
wait_until() { # SECONDS DESCRIPTION COMMAND...: polls the command until it succeeds
  local seconds="$1" what="$2"; shift 2
  local end=$(( $(date +%s) + seconds ))
  local pid
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || fail "$what (waited $seconds s)"
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || fail "$what: station $pid ended"; done
    sleep 0.2
  done
}
logged() { grep -qsF -- "$2" "$stations/$1/console.log" "$stations/$1"/logs/Kivo/Logs/*.log; }

unattended=""
[ $auto = 1 ] && unattended=1 # alerts and sheets are answered by themselves
start_station camera
start_station sales
start_station output
sales_layout=SalesStationWindow
[ $kiosk = 1 ] && sales_layout=SalesStationWindowKiosk
wait_until 60 "the camera station starting" logged camera "Window layout CameraStationWindow loaded"
wait_until 60 "the sales station starting" logged sales "Window layout $sales_layout loaded"
wait_until 60 "the output station starting" logged output "Window layout DvdStationWindow loaded"
step "three stations started (PIDs ${pids[*]})"

notify() { "$bin/kivo-notify" "$@"; }
# Today's folder, as the camera station made it at its start (a working day runs from 03:00 to 02:59).
originals="$(find "$event/Master Originals" -mindepth 1 -maxdepth 1 -type d -print -quit)"
[ -n "$originals" ] || fail "the camera station making today's folder"
customer=1001

if [ $auto = 0 ]; then
  sales_hint="Next Customer shows the movie; Purchase hands it to the DVD station."
  [ $kiosk = 1 ] && sales_hint="type $customer and Return at the kiosk, as its barcode scanner does: the movie plays."
  cat <<EOF

Kivo-Video demo: three stations are running (PIDs ${pids[*]}), the event folder is
  $event

1. Camera station. Announce a customer as the point-of-sale system does:
     $bin/kivo-notify post KivoVideoAppNotification action=SetCustomerID \\
       customerID=$customer folderPath="$originals" senderApp=POS
   then press the space bar on the Camera tab (or Start / Stop), and again to stop.
2. Sales station: $sales_hint
   The point-of-sale system asks for a purchase so:
     $bin/kivo-notify post KivoVideoAppNotification action=burnVideo movieFile=MOVIE senderApp=POS
   For the USB stick instead of the DVD, turn on both settings first:
     KIVO_CONFIG_DIR="$stations/sales/preferences" $bin/kivo-defaults write prefFindNextCustomerById -bool YES
     KIVO_CONFIG_DIR="$stations/sales/preferences" $bin/kivo-defaults write prefDoBurnUSBFlash -bool YES
   The finished movie is made in $joined and the flash writer copies it into
     $stick
3. Output station: Burn Next DVD makes a DVD image in
     $images

Press Ctrl-C to stop the three stations.
EOF
  wait "${pids[@]}" || true
  exit 0
fi

# ---------------------------------------------------------------------------------------------------
# --auto: one customer, from the point-of-sale request to the disc image and the stick.
field() { # STATION KEY: one value of the station's state
  notify state --station "$1" 2>/dev/null | sed -n "s/.*\"$2\":\"\{0,1\}\([^\",}]*\).*/\1/p"
}
is() { [ "$(field "$1" "$2")" = "$3" ]; }
exists() { [ -f "$1" ]; }
shows_movie() { [[ "$(field sales player)" =~ ^(ready|playing|paused)$ ]]; }

movie="$originals/${customer}_001.mp4"
notify post KivoVideoAppNotification action=SetCustomerID customerID=$customer \
  folderPath="$originals" senderApp=POS
wait_until 20 "the camera station taking customer $customer" is camera customerID $customer
step "point-of-sale: customer $customer at the camera"

notify post KivoVideoAppNotification action=StartRecording senderApp=POS
wait_until 20 "the recording starting" is camera recording true
sleep "${KIVO_DEMO_RECORD_SECONDS:-4}"
notify post KivoVideoAppNotification action=StopRecording senderApp=POS
wait_until 60 "the movie and its thumbnail in the day's folder" exists "$movie.jpg"
step "recorded $(basename "$movie")"

notify action --station sales doFindNextCustomer >/dev/null
wait_until 20 "the sales station offering the movie" is sales currentMovie "$movie"
wait_until 30 "the movie playing at the sales station" shows_movie
step "sales station offers the movie"

# The USB path: the stock clips joined around the movie, then the flash writer's verified copy.
prefs sales prefFindNextCustomerById -bool YES
prefs sales prefDoBurnUSBFlash -bool YES
finished_movie="$joined/DA-Zad-Ededi_$customer.mov"
notify action --station sales doPurchaseMovie >/dev/null
wait_until 120 "the finished movie for the stick" logged sales "Export completed to :$finished_movie"
step "USB purchase: joined $(basename "$finished_movie")"
wait_until 60 "the flash writer's copy" exists "$stick/$(basename "$finished_movie")"
step "flash writer copied it to the stick"

# The DVD path: the point-of-sale system asks the sales station for the purchase of the movie. Every
# station on the machine hears the request; the camera station leaves it to the sales station.
prefs sales prefFindNextCustomerById -bool NO
prefs sales prefDoBurnUSBFlash -bool NO
notify post KivoVideoAppNotification action=burnVideo movieFile="$movie" senderApp=POS
wait_until 30 "the movie filed as purchased" exists "$originals/_Purchased/$(basename "$movie")"
step "point-of-sale DVD purchase: filed in _Purchased, queued for the output station"

wait_until 30 "the output station counting the movie" is output queue 1
notify action --station output doFindNextMovieAndBurn >/dev/null
image_made() { compgen -G "$images/*.iso" >/dev/null; }
wait_until 180 "the DVD image" image_made
image="$(compgen -G "$images/*.iso" | head -n 1)"
step "output station made the DVD image"

total="$(seconds_since "$started_at")"
stop_stations
[ ${#stuck[@]} -eq 0 ] || fail "station ${stuck[*]} did not quit when asked"
cat <<EOF

Kivo-Video demo: one customer through the whole event
$(printf '  %s\n' "${steps[@]}")
  $total  in all

  customer's movie   $originals/_Purchased/$(basename "$movie")
  for the stick      $finished_movie
  on the stick       $stick/$(basename "$finished_movie")
  DVD image          $image
  stations' logs     $stations/{camera,sales,output}/logs/Kivo/Logs
Demo folder: $root
EOF
