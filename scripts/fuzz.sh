#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it for a set time on a copy
# of its seeds, or replays the seeds once.
#   scripts/fuzz.sh TARGET [seconds]     (default 300)
#   scripts/fuzz.sh TARGET --replay      replays the seeds once, as CI does
#   scripts/fuzz.sh --list               the targets
# Each target's tree is build-fuzz/TARGET (FUZZ_BUILD_ROOT moves it). Seeds
# that only the converters' normal build can write (token streams, style
# sheets) are taken from build/ (DOCSUITE_BUILD_DIR), built there first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# target | cmake option | other targets it loads | seed folders (build-relative,
# or src: for the source tree, normal: for the normal build, corpus: for a
# folder of the real-file corpus beside the checkout, left out when there is
# none, as the seed-replay tests leave it out)
targets="
leafwright_fuzz|LEAFWRIGHT_FUZZ|rastermill|pdf/fuzz-seeds
leafwright_truetype_fuzz|LEAFWRIGHT_FUZZ||pdf/fuzz-seeds-truetype
leafwright_cff_fuzz|LEAFWRIGHT_FUZZ||pdf/fuzz-seeds-cff
shapeforge_fuzz|SHAPEFORGE_FUZZ||shapes/fuzz-seeds src:samples/sample.shapes
plotsmith_fuzz|PLOTSMITH_FUZZ|depthmill|src:chart/seeds src:samples/sample.chart
webloom_entry_fuzz|WEBLOOM_FUZZ|objbridge|normal:html/fuzz-seeds/entry
webloom_css_fuzz|WEBLOOM_FUZZ||src:html/testing/seeds normal:html/fuzz-seeds/css
tagloom_entry_fuzz|TAGLOOM_FUZZ|objbridge|normal:xml/fuzz-seeds
jotbinder_format_fuzz|JOTBINDER_FUZZ||one/format-seeds
jotbinder_entry_fuzz|JOTBINDER_FUZZ||one/entry-seeds corpus:one
plancraft_model_fuzz|PLANCRAFT_FUZZ||vsd/model-seeds
plancraft_entry_fuzz|PLANCRAFT_FUZZ|cellarfile|vsd/model-seeds
outfitter_db_fuzz|OUTFITTER_FUZZ||export/fuzz-seeds
solo_document_fuzz|SOLO_FUZZ|solo_document_fuzz_corpus|platform/exporters/fuzz-seeds
cellarfile_fuzz|CELLARFILE_FUZZ||platform/cellarfile/fuzz-seeds
draftmoor_fuzz|DRAFTMOOR_FUZZ||dwg/fuzz-seeds
wrapsack_fuzz|WRAPSACK_FUZZ||mail/fuzz-seeds corpus:tnef corpus:mime
"

usage() { sed -n 2,9p "$0" | sed 's/^# \{0,1\}//'; }
if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then usage; exit 2; fi
if [ "$1" = "--list" ]; then echo "$targets" | sed '/^$/d' | cut -d'|' -f1; exit 0; fi
target=$1
mode=${2:-300}
line=$(echo "$targets" | grep "^$target|" || true)
if [ -z "$line" ]; then
  echo "fuzz: no target $target (scripts/fuzz.sh --list)" >&2
  exit 2
fi
IFS='|' read -r _ option loads seeds <<<"$line"
build="${FUZZ_BUILD_ROOT:-$root/build-fuzz}/$target"
normal="${DOCSUITE_BUILD_DIR:-$root/build}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-D$option=ON" >/dev/null
ninja -C "$build" "$target" $loads

dirs=()
for s in $seeds; do
  case $s in
    src:*) dirs+=("$root/${s#src:}") ;;
    corpus:*) if [ -d "$root/../shared/corpus/${s#corpus:}" ]; then dirs+=("$root/../shared/corpus/${s#corpus:}"); fi ;;
    normal:*)
      if [ ! -e "$normal/${s#normal:}" ]; then
        cmake -S "$root" -B "$normal" -G Ninja >/dev/null
        case $target in
          webloom_*) ninja -C "$normal" webloom_fuzz_corpus ;;
          tagloom_*) ninja -C "$normal" tagloom_fuzz_corpus ;;
        esac
      fi
      dirs+=("$normal/${s#normal:}") ;;
    *) dirs+=("$build/$s") ;;
  esac
done
for d in "${dirs[@]}"; do
  [ -e "$d" ] || { echo "fuzz: seeds missing: $d" >&2; exit 1; }
done

# libFuzzer takes folders of seeds, or files alone, not both: the seeds are
# gathered into one folder.
gather() {
  for d in "${dirs[@]}"; do
    if [ -d "$d" ]; then cp -rn "$d"/. "$1"/ 2>/dev/null || true; else cp -n "$d" "$1"/; fi
  done
}
if [ "$mode" = "--replay" ]; then
  seeds_dir=$(mktemp -d)
  trap 'rm -rf "$seeds_dir"' EXIT
  gather "$seeds_dir"
  "$build/bin/$target" -runs=0 "$seeds_dir"
  exit
fi
work="$build/fuzz-work"
mkdir -p "$work"
gather "$work"
exec "$build/bin/$target" -max_total_time="$mode" -max_len=1048576 -timeout=20 -rss_limit_mb=4096 "$work"
