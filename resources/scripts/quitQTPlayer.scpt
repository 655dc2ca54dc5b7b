#!/bin/sh
# A shell script: the program asks for it by this name.
# Closes the player that playMovieInQTPlayer.scpt started, if it still runs. Prints "success".
. "$(dirname "$0")/player-common.sh"
stop_player
echo success
