#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. With a display it opens the
# window; without one it runs on a virtual display and saves a screenshot.
# Until the browser exists this starts the platform layer's demonstration program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
echo "Starting the platform demonstration program (the browser is not built yet)."
if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    exec build/platform/platform-demo
fi
shot="$PWD/build/platform-demo.png"
scripts/with-xvfb build/platform/platform-demo --screenshot "$shot"
