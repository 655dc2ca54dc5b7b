#!/bin/sh
# Requests per second and 99th-percentile latency of "GET /GSON" against the remote-control server on
# loopback, measured with wrk: alone, then while 500 idle connections are held open: silent ones
# (which the system keeps from the server until they send), then ones that sent the first line of a
# request and stalled (which the server holds). Open file descriptors of the server are counted
# before, during and after (none may be left over).
#
#   bench/http/run.sh [BUILD_DIR]      (default: build; DURATION=10s CONNECTIONS=10 IDLE=500 to change)
#
# Goal: at least 5,000 requests/s and a p99 under 10 ms on two cores, the same with the idle clients.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-10}
idle=${IDLE:-500}

command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
cmake --build "$build" --target kivo_http_bench_server kivo_http_idle_clients >/dev/null
bin="$build/bench/http"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("0.0.0.0",0)); print(s.getsockname()[1])' 2>/dev/null ||
       echo 19090)
work=$(mktemp -d)
serverPid=
idlePid=
cleanup() {
    [ -n "$idlePid" ] && kill "$idlePid" 2>/dev/null || true
    [ -n "$serverPid" ] && kill "$serverPid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The server logs every request; the log goes to a file, as in the program.
mkfifo "$work/ready"
"$bin/kivo_http_bench_server" "$port" >"$work/ready" 2>"$work/server.log" &
serverPid=$!
read -r _ <"$work/ready"
fds() { ls "/proc/$serverPid/fd" | wc -l; }
fdsBefore=$(fds)

url="http://127.0.0.1:$port/GSON"
# CPU time of the server in clock ticks (user + system).
cpuTicks() { awk '{print $14 + $15}' "/proc/$serverPid/stat"; }
ticksPerSecond=$(getconf CLK_TCK)
measure() { # label
    before=$(cpuTicks)
    wrk -t1 -c"$connections" -d"$duration" --latency "$url" >"$work/wrk.txt"
    after=$(cpuTicks)
    requests=$(awk '/requests in/ {print $1}' "$work/wrk.txt")
    # What a request costs the server itself, whatever else runs on the machine.
    cpu=$(awk -v t="$((after - before))" -v n="$requests" -v hz="$ticksPerSecond" \
              'BEGIN {printf "%.0f us", n ? t * 1e6 / hz / n : 0}')
    rps=$(awk '/^Requests\/sec/ {print $2}' "$work/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
    # Responses end when the server closes (no Content-Length): wrk counts each end as a read error,
    # so only failed connects, timeouts and non-2xx answers are faults.
    faults=$(awk '/Socket errors/ {gsub(",", ""); c = $4; t = $10} /Non-2xx/ {n = $NF}
                  END {printf "connect errors %d, timeouts %d, non-2xx %d", c, t, n}' "$work/wrk.txt")
    printf '%-28s %9s req/s   p99 %8s   server CPU %s/request   %s\n' "$1" "$rps" "$p99" "$cpu" "$faults"
}

echo "GET /GSON on 127.0.0.1:$port, wrk -t1 -c$connections -d$duration, $(nproc) cores"
measure "alone"

withIdle() { # silent|partial
    "$bin/kivo_http_idle_clients" "$port" "$idle" "$1" >"$work/idle" &
    idlePid=$!
    while ! grep -q held "$work/idle" 2>/dev/null; do sleep 0.1; done
    sleep 0.5
    fdsIdle="$fdsIdle $1: $(fds)"
    measure "with $idle $1 connections"
    kill "$idlePid"
    wait "$idlePid" 2>/dev/null || true
    idlePid=
    # Give the server a moment to see the idle clients leave.
    sleep 1
}
fdsIdle=
withIdle silent
withIdle partial
fdsAfter=$(fds)
echo "open descriptors of the server: before $fdsBefore, with idle clients ($fdsIdle), after $fdsAfter"
kill "$serverPid"
wait "$serverPid" || true
serverPid=
echo "server log: $(wc -l <"$work/server.log") lines"
[ "$fdsAfter" -le "$fdsBefore" ] || { echo "descriptors leaked: $((fdsAfter - fdsBefore))" >&2; exit 1; }
