#!/usr/bin/env bash
# The plug-in's main job, end to end: builds KOLVANTIRE.vst3, loads it in the
# test host, plays a test signal through it and writes the editor's picture.
#
#   tools/render.sh [PICTURE.png]      (default: kolvantire.png)
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

# Cache hits across clones in other folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

picture="$(realpath -m "${1:-kolvantire.png}")"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build --target kolvantire_host

# A private settings folder: rendering must not change the user's own zoom.
home="$PWD/build/render-home"
HOME="$home" xvfb-run -a -s "-screen 0 1600x1200x24" \
    build/tools/kolvantire_host_artefacts/Release/kolvantire_host --snapshot "$picture"

echo "module:  $PWD/build/KOLVANTIRE_artefacts/Release/VST3/KOLVANTIRE.vst3"
echo "picture: $picture"
