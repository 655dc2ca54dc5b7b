#!/bin/sh
# Hands one disc to the burner: TITLE LEAD-IN MOVIE LEAD-OUT. Prints "success" once the job is
# accepted; the disc is made in the background (its log lies in the burner's work folder).
exec "$(dirname "$0")/kivo-dvd-burner" burn "$@"
