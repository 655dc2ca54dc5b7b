#!/bin/sh
# Prints "success" when the burner has no job running.
exec "$(dirname "$0")/kivo-dvd-burner" quit
