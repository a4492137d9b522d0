#!/usr/bin/env bash
# Compares the diagram reader with libvisio's tools and LibreOffice on the
# corpus's version 11 VSD files (the method is described in
# scripts/compare_vsd.py); figures for the tuning files and, apart, for the
# held-out files.
#
# Usage:
#   scripts/compare-vsd.sh paths [--build DIR] [FILE...]
#       vsd2raw's straight-line paths whose end points all lie on ours
#   scripts/compare-vsd.sh render [--build DIR] [--work DIR] [--gate MEAN] [FILE...]
#       LibreOffice's rendering of our EMF pages against its own import of
#       the diagram, both cropped by the drawing page (needs
#       scripts/setup.sh --render); with --gate, fail when the mean of all
#       pages is below MEAN (.ci/run gates it)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
mode=$1
shift
build=build
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
# Debian's interpreter: numpy and PIL come from python3-numpy / python3-pil.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" scripts/compare_vsd.py "$mode" --filterhost "$build/bin/filterhost" ${args[@]+"${args[@]}"}
