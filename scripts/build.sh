#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything (programs, tools and tests).
set -euo pipefail
cd "$(dirname "$0")/.."
step() { printf '\n== %s ==\n' "$*"; }
step "Installing what is missing (scripts/setup.sh)"
bash scripts/setup.sh
step "Configuring the build tree build/"
cmake --preset default >/dev/null
# Ninja's dry run counts what is out of date (the Linux mkmedia is built every time).
steps=$(ninja -C build -n 2>/dev/null | sed -nE 's|^\[[0-9]+/([0-9]+)\].*|\1|p' | tail -n 1)
step "Building: ${steps:-0} steps"
cmake --build --preset default
