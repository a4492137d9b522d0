#!/usr/bin/env bash
# Fonts, sizes and colours of the HTML converter's pages in headless Chromium
# (scripts/check-browser.py), with Debian's interpreter: PIL comes from
# python3-pil (bash scripts/setup.sh --browser).
#
#     bash scripts/check-browser.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" scripts/check-browser.py "$@"
