#!/usr/bin/env bash
# Starts Vite's dev server for ui/ on port 1420 and the window pointed at it; stops the
# server when the window closes. Usage: run-dev.sh PATH_TO_KESTROVA
set -euo pipefail
kestrova=$(realpath "$1")
cd "$(dirname "$0")/../../ui"

./node_modules/.bin/vite --port 1420 --strictPort &
vite=$!
trap 'kill "$vite" 2>/dev/null || true' EXIT

for _ in $(seq 150); do
  if (exec 3<>/dev/tcp/127.0.0.1/1420) 2>/dev/null; then break; fi
  kill -0 "$vite" 2>/dev/null || { echo "vite did not start" >&2; exit 1; }
  sleep 0.2
done
KESTROVA_DEV_URL=http://localhost:1420 "$kestrova"
