#!/usr/bin/env bash
# Installs what is missing, builds the two programs in Release and makes the
# Debian package with cpack -G DEB in build-deb/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
build="$top/build-deb"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAV1_BUILD_TESTS=OFF -DTAV1_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
cpack -G DEB
