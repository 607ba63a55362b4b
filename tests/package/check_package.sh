#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a temporary root as
# `dpkg -x` does, and checks it as a desktop would see it: the files in their places, valid
# desktop entry and metainfo, the declared dependencies, and an installed program that
# starts, paints its first screen and shows a window under the desktop entry's WM class
# with an icon.
#
# Usage: check_package.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
app_id=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work/out" -maxdepth 1 -name 'quillmoor_*.deb' | head -n 1)
[[ -n $deb ]] || fail "no package was built"

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
for pkg in fonts-noto-color-emoji nodejs; do
  [[ $recommends == *"$pkg"* ]] || fail "Recommends lacks $pkg: $recommends"
done

root=$work/root
dpkg -x "$deb" "$root"
echo "== installed files"
(cd "$root" && find . -type f -o -type l | sort)
for file in usr/bin/quillmoor \
  "usr/share/applications/$app_id.desktop" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "usr/share/metainfo/$app_id.metainfo.xml"; do
  [[ -e $root/$file ]] || fail "missing $file"
done

desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
grep -qx "StartupWMClass=$app_id" "$root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry names another WM class"

program=$root/usr/bin/quillmoor
"$program" --version | grep -q '^quillmoor [0-9]' || fail "--version printed no version"

# A user of its own, so no real settings are read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_STATE_HOME=$work/home/.state
export XDG_DATA_DIRS=$root/usr/share:/usr/share
mkdir -p "$HOME"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export DBUS_SESSION_BUS_ADDRESS=disabled:

# The first screen is painted and the program ends by itself.
QUILLMOOR_EXIT_AFTER_FIRST_PAINT=1 timeout 120 \
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$program" >"$work/paint.log" 2>&1 ||
  { cat "$work/paint.log"; fail "the installed program did not paint its first screen"; }

# The window carries the desktop entry's class and an icon.
cat >"$work/window.sh" <<'INNER'
set -u
"$1" >"$2" 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --class "^$3\$" | head -n 1)
status=1
if [[ -n $window ]]; then
  xprop -id "$window" WM_CLASS _NET_WM_ICON | head -c 300
  xprop -id "$window" WM_CLASS | grep -q "\"$3\"" && xprop -id "$window" _NET_WM_ICON |
    grep -q "_NET_WM_ICON(CARDINAL) = " && status=0
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
INNER
timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  bash "$work/window.sh" "$program" "$work/window.log" "$app_id" ||
  { cat "$work/window.log"; fail "no window with class $app_id and an icon"; }
echo
echo "check_package: the package installs, validates and starts"
