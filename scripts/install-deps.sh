#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; only what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libgtk-3-dev libx11-dev libxtst-dev
    fonts-noto-cjk fonts-dejavu-core
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils openbox
    libsqlite3-dev desktop-file-utils
    libcurl4-openssl-dev libssl-dev libjsoncpp-dev
    libcpp-httplib-dev
    zlib1g-dev libminizip-dev libpugixml-dev clang libclang-rt-14-dev
    libstb-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
