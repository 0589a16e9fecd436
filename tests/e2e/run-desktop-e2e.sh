#!/usr/bin/env bash
# Runs the desktop end-to-end tests: the real kestrova under a virtual X display, driven by
# WebKitWebDriver. Usage: run-desktop-e2e.sh KESTROVA_BIN DRAG_SOURCE_BIN
#        [TEST_FILE...] (default: every desktop/*.test.mjs)
# Exits 77 (skipped) only when WebKitWebDriver or Xvfb is missing.
set -euo pipefail

driver=$(command -v WebKitWebDriver || true)
if [[ -z $driver ]]; then
  echo "SKIP: WebKitWebDriver is not installed (Debian package webkit2gtk-driver)"
  exit 77
fi
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
kestrova_bin=$(realpath "$1")
drag_source_bin=$(realpath "$2")
shift 2
for tool in node xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
if [[ ! -d $here/node_modules/selenium-webdriver ]]; then
  echo "tests/e2e/node_modules is missing: run scripts/install-deps.sh (npm ci in tests/e2e)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/kestrova-e2e.XXXXXX)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [[ ${KEEP_E2E_WORK:-} ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# A private desktop: its own data and settings, and a default handler that records what it
# is asked to open instead of opening it.
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cat >"$work/opener" <<SCRIPT
#!/bin/sh
for arg in "\$@"; do printf '%s\0' "\$arg" >>"$work/opener.log"; done
printf '\001\n' >>"$work/opener.log"
SCRIPT
chmod +x "$work/opener"
cat >"$XDG_DATA_HOME/applications/kestrova-test-files.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Recording file opener
Exec=$work/opener %f
MimeType=application/pdf;inode/directory;
NoDisplay=true
DESKTOP
cat >"$XDG_DATA_HOME/applications/kestrova-test-links.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Recording link opener
Exec=$work/opener %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;
NoDisplay=true
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
application/pdf=kestrova-test-files.desktop
inode/directory=kestrova-test-files.desktop
x-scheme-handler/http=kestrova-test-links.desktop
x-scheme-handler/https=kestrova-test-links.desktop
x-scheme-handler/mailto=kestrova-test-links.desktop
x-scheme-handler/tel=kestrova-test-links.desktop
LIST

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
# No session bus: nothing may wait on one, and no bus daemon is left behind.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
export E2E_WORK=$work KESTROVA_BIN=$kestrova_bin KESTROVA_DRAG_SOURCE=$drag_source_bin
export WEBKIT_WEBDRIVER=$driver

cd "$here"
if (($#)); then tests=("$@"); else tests=(desktop/*.test.mjs); fi
# One file at a time: they share the display and the pointer.
failed=0
for file in "${tests[@]}"; do
  node --test "$file" || failed=1
done
exit "$failed"
