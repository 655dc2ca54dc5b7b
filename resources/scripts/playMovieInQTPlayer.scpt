#!/bin/sh
# A shell script: the program asks for it by this name.
# Plays a movie in a player of its own: mpv where installed, else ffplay (shipped with ffmpeg), else
# the desktop's default player. Usage: playMovieInQTPlayer.scpt FULLSCREEN(true|false) MOVIE.
# Prints "success" once the player is started; a player started earlier by this script is closed first.
. "$(dirname "$0")/player-common.sh"
fullscreen=$1
movie=$2
if [ -z "$movie" ] || [ ! -f "$movie" ]; then
    echo "playMovieInQTPlayer.scpt: no movie at: $movie" >&2
    exit 1
fi
stop_player
player=$(player_program)
if [ -n "$player" ]; then
    # Detached, with no link to our output: the script's caller waits only for this script.
    case $(basename "$player") in
        ffplay*)
            fs=
            [ "$fullscreen" = "true" ] && fs=-fs
            # ffplay reads a leading "-" as an option: the path is made absolute first.
            case $movie in /*) ;; *) movie=$PWD/$movie ;; esac
            "$player" $fs -loop 0 -loglevel error -window_title "$(basename "$movie")" "$movie" </dev/null >/dev/null 2>&1 &
            ;;
        *)
            fs=
            [ "$fullscreen" = "true" ] && fs=--fs
            "$player" $fs --no-terminal -- "$movie" </dev/null >/dev/null 2>&1 &
            ;;
    esac
    echo $! >"$(player_pid_file)"
    echo success
    exit 0
fi
if command -v xdg-open >/dev/null 2>&1; then
    xdg-open "$movie" </dev/null >/dev/null 2>&1 &
    echo success
    exit 0
fi
echo "playMovieInQTPlayer.scpt: no movie player found (install mpv or ffmpeg)" >&2
exit 1
