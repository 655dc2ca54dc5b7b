# Shared by the player scripts: where the running full-screen player's process id is kept.
player_pid_file() {
    echo "${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/kivo-video-player-$(id -u).pid"
}

# The full-screen player: mpv where installed, else ffplay (which comes with ffmpeg).
player_program() {
    command -v mpv 2>/dev/null || command -v ffplay 2>/dev/null
}

# Closes the player started earlier, if it is still that player (process ids get reused).
stop_player() {
    pidfile=$(player_pid_file)
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    case $(cat "/proc/$pid/comm" 2>/dev/null) in
        mpv* | ffplay*) kill "$pid" 2>/dev/null ;;
    esac
    rm -f "$pidfile"
}
