#!/usr/bin/env bash
# Renders the charts of a fixed matrix (every chart type, grouping and value
# axis kind), the sample chart and more with LibreOffice, as
# scripts/compare-render.sh renders EMF pages, and checks that each has ink in
# its plot area and draws nothing outside its view (scripts/render_chart.py).
#
# Usage: scripts/render-chart.sh [--build DIR] [--work DIR]
# Needs LibreOffice: scripts/setup.sh --render.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's interpreter: numpy and PIL come from python3-numpy / python3-pil.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" scripts/render_chart.py "$@"
