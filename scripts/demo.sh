#!/usr/bin/env bash
# Builds the project and runs the main job on the sample document shipped in
# samples/: page facts, then one EMF file per page into out/sample/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/configure.sh build
ninja -C build
fh=build/bin/filterhost
if [ -f samples/sample.pdf ] && [ -f build/bin/libleafwright.so ]; then
  "$fh" info samples/sample.pdf
  if [ -f build/bin/libmetascribe.so ]; then
    "$fh" convert samples/sample.pdf out/sample
    echo "EMF files written to out/sample/:"
    ls out/sample
  fi
else
  "$fh" --help
fi
if [ -f build/bin/libwebloom.so ]; then
  mkdir -p out/sample
  for css in none inline external; do
    "$fh" markup html --css "$css" samples/sample.doc "out/sample/sample-$css.htm"
  done
  echo "HTML written to out/sample/: sample-none.htm, sample-inline.htm, sample-external.htm (+ .css)"
fi
if [ -f build/bin/libplotsmith.so ] && [ -f build/bin/libmetascribe.so ]; then
  mkdir -p out/sample
  "$fh" chart samples/sample.chart out/sample/sample-chart.emf
  echo "Chart written to out/sample/sample-chart.emf"
fi
if [ -f build/bin/liboutfitter.so ]; then
  mkdir -p out/export
  "$fh" export samples/sample.doc out/export
  if [ -f build/bin/libtagloom.so ]; then
    "$fh" export --xml --frame samples/sample.doc out/export
  fi
  echo "Exported to out/export/: sample.htm (and sample.xml with the XML converter)"
fi
