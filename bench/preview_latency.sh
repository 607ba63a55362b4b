#!/usr/bin/env bash
# Keystroke-to-preview latency of the blog editor in the real window (see
# bench/preview_latency.py, which starts its own Xvfb through the end-to-end harness).
#
#   bench/preview_latency.sh BUILD_DIR
set -euo pipefail

build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")

# Debian's interpreter comes first: another python3 earlier on PATH may lack selenium.
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3 || true)
if [[ -z $python ]]; then
  echo "preview_latency: python3 is missing; skipping"
  exit 0
fi

PYTHONDONTWRITEBYTECODE=1 exec "$python" "$here/preview_latency.py" "$build"
