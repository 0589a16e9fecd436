#!/usr/bin/env bash
# Installs the Debian packages and npm packages Kestrova needs, then the UI's npm packages.
#   install-deps.sh               what `make run` needs: build tools, libraries, the UI's toolchain
#   install-deps.sh --with-tests  also what only the tests need (`make test`)
# Idempotent: apt runs only when something is missing, npm ci only when the lockfile changed.
set -euo pipefail
cd "$(dirname "$0")/.."

with_tests=0
[[ ${1:-} == --with-tests ]] && with_tests=1

packages=(
  # build (python3 runs the feature manifest generator and the layer check)
  build-essential cmake ninja-build pkg-config python3
  # compiler cache: rebuilds and CI's three builds share compiled objects
  ccache
  # core libraries; GoogleTest because the default configuration builds the C++ tests
  libqpdf-dev libjpeg-dev libpoppler-cpp-dev libpoppler-private-dev libxlsxwriter-dev libminizip-dev zlib1g-dev nlohmann-json3-dev libgtest-dev
  # text recognition (KESTROVA_WITH_OCR, on by default); osd finds turned and skewed pages
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-chi-sim tesseract-ocr-osd
  # cad2pdf: font lookup and subsetting, a Latin and a TrueType CJK font
  libharfbuzz-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-zenhei
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin
  # the UI's build
  nodejs npm
)
test_packages=(
  # sanitizer and fuzz builds (make test-asan)
  clang libclang-rt-14-dev
  # output checks and fixtures
  qpdf poppler-utils python3-openpyxl python3-docx python3-ezdxf python3-fonttools
  # cad2pdf's bench renders drawings for comparison
  python3-matplotlib
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  # benchmarks (make bench): /usr/bin/time
  time
  # the package test checks the desktop entry and the software-centre metadata
  desktop-file-utils appstream
  # browser and desktop end-to-end tests
  chromium webkit2gtk-driver xvfb xauth xdotool dbus-x11 fonts-noto-cjk fonts-noto-color-emoji
  # the faces users' desktops commonly have, so that documents render back here as there
  fonts-liberation2 fonts-urw-base35 fonts-dejavu-extra
  # the metric twins of the office suites' Calibri and Cambria
  fonts-crosextra-carlito fonts-crosextra-caladea
)
((with_tests)) && packages+=("${test_packages[@]}")

# One dpkg-query for the whole list: `make run` calls this every time and must stay quick.
declare -A installed=()
while IFS=$'\t' read -r name status; do
  [[ $status == ii* ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package}\t${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
# node and npm may come from elsewhere on the machine; do not fight over them
if command -v node >/dev/null && command -v npm >/dev/null; then
  kept=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || kept+=("$p"); done
  missing=("${kept[@]}")
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ -f ui/package-lock.json ]]; then
  stamp=ui/node_modules/.kestrova-lock
  if [[ ! -f $stamp ]] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi

# selenium-webdriver for the desktop end-to-end tests
if ((with_tests)) && [[ -f tests/e2e/package-lock.json ]]; then
  stamp=tests/e2e/node_modules/.kestrova-lock
  if [[ ! -f $stamp ]] || ! cmp -s tests/e2e/package-lock.json "$stamp"; then
    (cd tests/e2e && npm ci --no-audit --no-fund)
    cp tests/e2e/package-lock.json "$stamp"
  fi
fi
