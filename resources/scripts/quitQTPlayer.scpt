#!/bin/sh
# Closes the player that playMovieInQTPlayer.scpt started, if it still runs. Prints "success".
. "$(dirname "$0")/player-common.sh"
stop_player
echo success
