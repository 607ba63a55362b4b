#!/usr/bin/env bash
# Start-up cost of the program against its floor, in a real window under Xvfb.
#
#   bench/startup.sh BUILD_DIR
#
# The floor (BUILD_DIR/bench/bench_startup_floor) is a bare GTK + WebKitGTK window that
# paints a static list of 10,000 rows. The program (BUILD_DIR/quillmoor) opens a generated
# project of 10,000 posts and exits once its first screen is painted
# (QUILLMOOR_EXIT_AFTER_FIRST_PAINT=1). For each: wall time over several runs (hyperfine)
# and the peak resident memory of the program's own process (/usr/bin/time), then the
# program's ratios to the floor. QUILLMOOR_BENCH_RUNS sets the number of runs (5).
set -euo pipefail

build=$(realpath "${1:-build}")
floor=$build/bench/bench_startup_floor
app=$build/quillmoor
runs=${QUILLMOOR_BENCH_RUNS:-5}
posts=10000

if [[ ! -x $floor ]]; then
  echo "startup: $floor is not built; skipping"
  exit 0
fi
for tool in hyperfine xvfb-run /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "startup: $tool is missing; skipping"
    exit 0
  fi
done

# Every run shares one display server, so its start is not part of any timing.
if [[ -z ${QUILLMOOR_BENCH_IN_XVFB:-} ]]; then
  exec env QUILLMOOR_BENCH_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    bash "$0" "$@"
fi

export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export DBUS_SESSION_BUS_ADDRESS=disabled:

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
mkdir -p "$HOME"

# A blog project: the posts spread over the four lists (fr/en, queue/published).
generate_project() {
  local root=$1 count=$2 i lang folder status
  local langs=(fr en)
  for lang in "${langs[@]}"; do
    mkdir -p "$root/content/$lang/queue" "$root/content/$lang/blog"
  done
  for ((i = 0; i < count; i++)); do
    lang=${langs[i % 2]}
    if ((i % 4 < 2)); then folder=queue status=draft; else folder=blog status=published; fi
    printf -- '---\ntitle: "Post number %d: a title of an ordinary length"\ndescription: "What post %d is about, in a sentence."\ndate: "2024-05-%02d"\nauthor: "Bench"\ntags: ["bench"]\nlang: "%s"\nstatus: "%s"\n---\n\n# Post number %d\n\nA first paragraph of body text for post %d.\n' \
      "$i" "$i" $((i % 28 + 1)) "$lang" "$status" "$i" "$i" \
      >"$root/content/$lang/$folder/post-$i.md"
  done
}

# The first number stored under KEY in hyperfine's JSON report.
json_number() {
  awk -v key="\"$1\"" '$0 ~ key ":" { sub(/.*: */, ""); sub(/,.*/, ""); print; exit }' "$2"
}

# measure NAME COMMAND...: sets wall_mean, wall_sd (seconds) and rss_kb (median).
measure() {
  local name=$1
  shift
  local command
  command=$(printf '%q ' "$@")
  hyperfine --shell=none --style=basic --warmup 1 --runs "$runs" \
    --export-json "$work/$name.json" --command-name "$name" -- "$command" >"$work/$name.hyperfine" 2>&1 || {
    echo "startup: $name failed:"
    cat "$work/$name.hyperfine"
    return 1
  }
  wall_mean=$(json_number mean "$work/$name.json")
  wall_sd=$(json_number stddev "$work/$name.json")
  local samples=() i
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
    samples+=("$(tail -1 "$work/rss")")
  done
  rss_kb=$(printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
}

report() {
  awk -v name="$1" -v wall="$2" -v sd="$3" -v kb="$4" \
    'BEGIN { printf "%-12s wall %7.3f s ± %.3f   peak RSS %7.1f MB\n", name, wall, sd, kb / 1024 }'
}

measure floor "$floor"
floor_wall=$wall_mean floor_rss=$rss_kb
report floor "$wall_mean" "$wall_sd" "$rss_kb"

if [[ ! -x $app ]]; then
  echo "startup: $app is not built yet; only the floor was measured"
  exit 0
fi

generate_project "$work/blog" "$posts"
mkdir -p "$XDG_CONFIG_HOME/quillmoor"
printf '{\n  "project_path": "%s",\n  "provider": "DeepSeek",\n  "api_key": null\n}' "$work/blog" \
  >"$XDG_CONFIG_HOME/quillmoor/config.json"
chmod 600 "$XDG_CONFIG_HOME/quillmoor/config.json"

export QUILLMOOR_EXIT_AFTER_FIRST_PAINT=1 QUILLMOOR_LOG=warn
measure quillmoor "$app"
report quillmoor "$wall_mean" "$wall_sd" "$rss_kb"
awk -v wall="$wall_mean" -v floor_wall="$floor_wall" -v rss="$rss_kb" -v floor_rss="$floor_rss" -v posts="$posts" \
  'BEGIN { printf "quillmoor / floor: wall %.2fx, peak RSS %.2fx (%d posts)\n", wall / floor_wall, rss / floor_rss, posts }'
