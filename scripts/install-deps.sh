#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, then the UI's npm packages.
# Idempotent: apt runs only when something is missing, npm ci only when the lockfile changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # core libraries
  libqpdf-dev libpoppler-cpp-dev libpoppler-private-dev libxlsxwriter-dev libminizip-dev zlib1g-dev nlohmann-json3-dev libgtest-dev
  # text recognition build (cmake -DKESTROVA_WITH_OCR=ON)
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-chi-sim
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin
  # output checks and fixtures
  qpdf poppler-utils python3 python3-openpyxl python3-docx python3-ezdxf python3-fonttools
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  # benchmarks (make bench): /usr/bin/time
  time
  # UI and desktop end-to-end tests
  nodejs npm chromium webkit2gtk-driver xvfb xauth xdotool dbus-x11 fonts-noto-cjk fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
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
if [[ -f tests/e2e/package-lock.json ]]; then
  stamp=tests/e2e/node_modules/.kestrova-lock
  if [[ ! -f $stamp ]] || ! cmp -s tests/e2e/package-lock.json "$stamp"; then
    (cd tests/e2e && npm ci --no-audit --no-fund)
    cp tests/e2e/package-lock.json "$stamp"
  fi
fi
