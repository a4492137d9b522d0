#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the checks need.
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
      libtiff-tools libtiff-dev libopenjp2-7-dev poppler-data poppler-utils python3 dos2unix
      clang qpdf libidn-dev nlohmann-json3-dev pkg-config libgmime-3.0-dev
      libpng-dev libjpeg62-turbo-dev python3-html5lib python3-tinycss2 tidy
      tnef ytnef-tools libgsf-bin python3-olefile openssl
      libmagic-dev file libxml2-utils libvisio-tools libjbig2dec0-dev mupdf-tools
      python3-pil)
# Installs those of the named packages that are not installed yet; the first
# word is an option of apt-get's for them ("" for none).
install_missing() {
  local option=$1
  shift
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $option "${missing[@]}"
}
install_missing "" "${pkgs[@]}"
# --render (or DOCSUITE_RENDER=1): what scripts/compare-render.sh needs as well,
# LibreOffice Draw to render EMF files, numpy and PIL to compare the pictures,
# metric-compatible fonts for both renderers, and CJK fonts so that Chinese,
# Japanese and Korean text has glyphs in both. Without recommends: they are large.
if [ "${1:-}" = "--render" ] || [ -n "${DOCSUITE_RENDER:-}" ]; then
  render=(libreoffice-draw python3-numpy python3-pil fonts-liberation2 fonts-noto-cjk)
  install_missing --no-install-recommends "${render[@]}"
fi
# --browser (or DOCSUITE_BROWSER=1): what scripts/check-browser.sh needs as
# well, Debian's Chromium to render the HTML converters' pages headless, and
# PIL to read the screenshots. Without recommends: they are large.
if [ "${1:-}" = "--browser" ] || [ -n "${DOCSUITE_BROWSER:-}" ]; then
  browser=(chromium python3-pil fonts-liberation2)
  install_missing --no-install-recommends "${browser[@]}"
fi
