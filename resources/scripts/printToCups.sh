#!/bin/sh
# Prints a file on the default printer of the print system (CUPS lp). Usage: printToCups.sh FILE
file=$1
if [ -z "$file" ] || [ ! -f "$file" ]; then
    echo "printToCups.sh: not a file: $file" >&2
    exit 1
fi
if ! command -v lp >/dev/null 2>&1; then
    echo "printToCups.sh: lp is not installed (package cups-client)" >&2
    exit 1
fi
lp -- "$file" >/dev/null || exit 1
echo success
