#!/usr/bin/env bash
# Renders random documents of drawing objects, written through the EMF writer
# (build/bin/random_emfs), with LibreOffice and checks every page against the
# model of what was drawn: the file opens, corner marks frame the page and
# nothing is drawn outside it, filled shapes show their colour, and every run
# of text appears in order about where it was placed
# (scripts/render_random_emf.py). Prints the seed of every failing page.
#
# Usage: scripts/render-random-emf.sh [--build DIR] [--work DIR] [--seed N] [--count K]
# Needs LibreOffice: scripts/setup.sh --render.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's interpreter: numpy and PIL come from python3-numpy / python3-pil.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" scripts/render_random_emf.py "$@"
