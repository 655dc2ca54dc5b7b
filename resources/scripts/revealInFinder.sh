#!/bin/sh
# Shows a folder in the desktop's file manager: over D-Bus (org.freedesktop.FileManager1) where a
# file manager offers it, else with xdg-open. Usage: revealInFinder.sh FOLDER
folder=$1
if [ -z "$folder" ] || [ ! -d "$folder" ]; then
    echo "revealInFinder.sh: not a folder: $folder" >&2
    exit 1
fi
case $folder in
    /*) ;;
    *) folder=$(pwd)/$folder ;;
esac
# file:// URI: every byte percent-encoded except "/".
uri="file://$(printf '%s' "$folder" | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g; s/%2f/\//g')"
if command -v gdbus >/dev/null 2>&1 &&
    gdbus call --session --timeout 5 --dest org.freedesktop.FileManager1 \
        --object-path /org/freedesktop/FileManager1 \
        --method org.freedesktop.FileManager1.ShowFolders "['$uri']" "" >/dev/null 2>&1; then
    echo success
    exit 0
fi
if command -v xdg-open >/dev/null 2>&1; then
    xdg-open "$folder" </dev/null >/dev/null 2>&1 &
    echo success
    exit 0
fi
echo "revealInFinder.sh: no file manager found" >&2
exit 1
