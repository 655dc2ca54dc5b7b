#!/bin/sh
# A shell script: the program asks for it by this name.
# Makes sure a movie player is there for full-screen playback. The player itself starts with each
# movie (playMovieInQTPlayer.scpt). Prints "success" when one is available.
. "$(dirname "$0")/player-common.sh"
if [ -n "$(player_program)" ] || command -v xdg-open >/dev/null 2>&1; then
    echo success
    exit 0
fi
echo "launchQTPlayer.scpt: no movie player found (install mpv or ffmpeg)" >&2
exit 1
