#!/usr/bin/env bash
# Renders two lines of capital H from each reader's path (PDF, VSD, notebook,
# DWG text pages, preset shape, chart labels) with LibreOffice and checks that
# their glyphs are as tall as the font size makes them, and for the PDF as
# pdftoppm draws them (scripts/render_text_size.py). One line per path:
# drawn size, expected and measured cap height in points.
#
# Usage: scripts/render-text-size.sh [--build DIR] [--work DIR]
# Needs LibreOffice: scripts/setup.sh --render.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's interpreter: numpy and PIL come from python3-numpy / python3-pil.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" scripts/render_text_size.py "$@"
