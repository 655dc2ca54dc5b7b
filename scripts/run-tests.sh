#!/usr/bin/env bash
# run-tests.sh BUILD_DIR all|unit [ctest args...]
# Runs the tests on a private D-Bus session bus with the offscreen Qt platform.
set -euo pipefail
dir="$1"; which="$2"; shift 2
export QT_QPA_PLATFORM=offscreen
export KIVO_UNATTENDED=1
label=()
[ "$which" = "unit" ] && label=(-L unit)
# ASan: Qt and the FFmpeg libraries keep some allocations until exit; leaks are not the question here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec dbus-run-session -- ctest --test-dir "$dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "${label[@]}" "$@"
