#!/usr/bin/env bash
# Renders the EMF pages `filterhost convert` writes with LibreOffice and
# compares each with the same PDF page rendered by pdftoppm at 96 dpi: one
# line per page with file, page, ink F1, page class and details (the method is
# described in scripts/compare_render.py).
#
# Usage:
#   scripts/compare-render.sh [options] PDF[:PAGES]...   report only
#   scripts/compare-render.sh [options] --gate PDF[:PAGES]...
#       fail when a page of paths or of pictures (no text) scores below 0.85, or a page
#       with text below 0.7
#   scripts/compare-render.sh [options] --ci
#       the self-check, then the project's sample, the path-only corpus pages,
#       the CJK text pages and the JBIG2 pages, gated as above (what .ci/run
#       runs; image pages must reach the paths minimum)
#   scripts/compare-render.sh [options] --corpus
#       every other corpus PDF that opens (the text and image pages), report only
# Options: --build DIR (where bin/filterhost is; default build), --work DIR
# (keep the renderings there). Needs LibreOffice: scripts/setup.sh --render.
set -euo pipefail
cd "$(dirname "$0")/.."

# The corpus: $DOCSUITE_CORPUS, else beside the source tree.
if [ -n "${DOCSUITE_CORPUS:-}" ]; then
  corpus=$DOCSUITE_CORPUS/pdf
elif [ -d ../shared/corpus/pdf ]; then
  corpus=$(cd ../shared/corpus/pdf && pwd)
elif [ -d ../../shared/corpus/pdf ]; then
  corpus=$(cd ../../shared/corpus/pdf && pwd)
elif [ -d ../../../shared/corpus/pdf ]; then
  corpus=$(cd ../../../shared/corpus/pdf && pwd)
else
  echo "compare-render: shared corpus not found: \$DOCSUITE_CORPUS is unset and there is no shared/corpus/pdf" \
       "beside $(pwd) or its two parent folders; set DOCSUITE_CORPUS to the corpus folder" >&2
  exit 1
fi
# Corpus pages that hold paths only (no text, no images) and draw something
# from their content stream, not only from annotations. Pages whose ink comes
# from tiling patterns (pdfjs-issue2177.pdf) are left out: the reader gives
# pattern colours a fixed colour, so the tile is never drawn; --corpus still
# reports them.
path_only=(
  itext-cover.pdf
  pdfium-dashed_lines.pdf
  pdfium-docmdp.pdf
  pdfium-multiple_graphics_states.pdf
  pdfium-pixel-bug_332462378.pdf
  pdfium-rectangles_multi_page_xfa.pdf
  qpdf-fax-decode-parms.pdf:2
)

# Corpus pages of Chinese, Japanese and Korean text (scripts/setup.sh --render
# installs the CJK fonts LibreOffice needs for them), and the JBIG2 pages the
# host decodes. Left out: page 2 of the xetex file, whose ink is mostly the
# borders of its link annotations, which the reader does not draw, and the
# cairo page, whose ink is mostly a gradient.
cjk_and_jbig2=(
  tex-dvipdfmx-korean-6p.pdf
  tex-xetex-cjk-zh-15p.pdf:1,3
  reportlab-cjk-cid-nonembedded.pdf
  tex-dvipdfmx-type3-cjk-41p.pdf:1-2
  pdfjs-bitmap-template3.pdf
  pdfjs-bitmap-template3-tpgdon.pdf
)

build=build
work=
mode=report
specs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --gate) mode=gate; shift ;;
    --ci) mode=ci; shift ;;
    --corpus) mode=corpus; shift ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare-render: unknown option $1" >&2; exit 2 ;;
    *) specs+=("$1"); shift ;;
  esac
done

# Debian's interpreter: numpy and PIL come from python3-numpy / python3-pil.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
args=(--filterhost "$build/bin/filterhost")
[ -n "$work" ] && args+=(--work "$work")

case "$mode" in
  report)
    [ ${#specs[@]} -gt 0 ] || { echo "compare-render: no PDF given" >&2; exit 2; }
    exec "$py" scripts/compare_render.py "${args[@]}" "${specs[@]}" ;;
  gate)
    [ ${#specs[@]} -gt 0 ] || { echo "compare-render: no PDF given" >&2; exit 2; }
    gated=()
    for s in "${specs[@]}"; do gated+=(--gate "$s"); done
    exec "$py" scripts/compare_render.py "${args[@]}" "${gated[@]}" ;;
  ci)
    "$py" scripts/render_selftest.py ${work:+"$work/selftest"}
    gated=()
    if [ -f samples/sample.pdf ]; then
      gated+=(--gate samples/sample.pdf)
    else
      echo "compare-render: samples/sample.pdf not there yet; corpus pages only" >&2
    fi
    for s in "${path_only[@]}" "${cjk_and_jbig2[@]}"; do gated+=(--gate "$corpus/$s"); done
    exec "$py" scripts/compare_render.py "${args[@]}" "${gated[@]}" ;;
  corpus)
    listed=" ${path_only[*]} "
    all=()
    for f in "$corpus"/*.pdf; do
      n=$(basename "$f")
      case "$listed" in *" $n "*) continue ;; esac
      # Files pdfinfo cannot open without a password have no reference page.
      pdfinfo "$f" >/dev/null 2>&1 || { echo "$f	-	-	-	pdfinfo cannot open it: skipped"; continue; }
      all+=("$f")
    done
    exec "$py" scripts/compare_render.py "${args[@]}" "${all[@]}" ;;
esac
