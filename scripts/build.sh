#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything (programs, tools and tests).
set -euo pipefail
cd "$(dirname "$0")/.."
step() { printf '\n== %s ==\n' "$*"; }
step "Installing what is missing (scripts/setup.sh)"
bash scripts/setup.sh
step "Configuring the build tree build/"
cmake --preset default >/dev/null
# The header names the number of steps Ninja counts once it knows whether the build files are current
# (its checks of them come first and are not counted).
cmake --build --preset default | awk '
  !counted && /^\[[0-9]+\/[0-9]+\] / && !/Re-checking globbed directories|Re-running CMake/ {
    total = $1; sub(/^\[[0-9]+\//, "", total); sub(/\]$/, "", total)
    printf "\n== Building: %s steps ==\n", total; counted = 1
  }
  /^ninja: no work to do/ && !counted { printf "\n== Building: nothing to do ==\n"; counted = 1 }
  { print; fflush() }'
