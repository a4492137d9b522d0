#!/bin/sh
# Lists and extracts every mail file of the given folders (by default the
# corpus's tnef and mime folders beside the checkout) with two builds of
# filterhost, `filterhost mail FILE --extract DIR`, and compares the listings,
# the messages on the standard error and the exit statuses, and the extracted
# files byte for byte. Prints each file whose results differ and how; exits 1
# when any does.
#   scripts/compare-mail.sh OLD_FILTERHOST NEW_FILTERHOST [FOLDER...]
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_FILTERHOST NEW_FILTERHOST [FOLDER...]" >&2
    exit 2
fi
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }
old=$(absolute "$1")
new=$(absolute "$2")
shift 2
if [ $# -eq 0 ]; then
    corpus=$(cd "$(dirname "$0")/../../shared/corpus" 2>/dev/null && pwd) || {
        echo "$0: no corpus folder beside the checkout; name the folders" >&2
        exit 2
    }
    set -- "$corpus/tnef" "$corpus/mime"
fi
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
files=0
differing=0
for folder in "$@"; do
    for f in "$folder"/*; do
        case $f in *.json | *.md) continue ;; esac
        [ -f "$f" ] || continue
        files=$((files + 1))
        for side in old new; do
            eval "host=\$$side"
            mkdir -p "$work/$side"
            (cd "$work/$side" && rm -rf x && "$host" mail "$f" --extract x >listing 2>errors; echo "exit $?" >>listing)
        done
        if ! cmp -s "$work/old/listing" "$work/new/listing"; then
            echo "== $f: listings differ"
            diff "$work/old/listing" "$work/new/listing"
            differing=$((differing + 1))
        elif ! cmp -s "$work/old/errors" "$work/new/errors"; then
            echo "== $f: standard errors differ"
            diff "$work/old/errors" "$work/new/errors"
            differing=$((differing + 1))
        elif [ -e "$work/old/x" ] || [ -e "$work/new/x" ] && ! diff -r "$work/old/x" "$work/new/x" >"$work/diff" 2>&1; then
            echo "== $f: extracted files differ"
            cat "$work/diff"
            differing=$((differing + 1))
        fi
    done
done
echo "$files files, $differing differ"
[ "$differing" -eq 0 ]
