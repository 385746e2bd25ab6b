#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests, the capture ring under
# ThreadSanitizer and the test host against the built module (Release), then
# the unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

# Cache hits across clones in other folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# Debug (JUCE's assertions on) at -O1 with line tables: sanitizer reports keep
# their stack traces, and the pixel-heavy tests run in reasonable time.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DKOLVANTIRE_UNIT_TESTS_ONLY=ON -DKOLVANTIRE_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
