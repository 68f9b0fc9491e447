#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (each display test on its own
# virtual X server).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)"
