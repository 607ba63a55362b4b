#!/usr/bin/env bash
# Start-up and memory of the program against its floor, in a real window under Xvfb.
#
#   bench/startup.sh BUILD_DIR
#
# The project is made by bench/make_project.py: 100,000 blog posts of about 4 KB, half of
# them with teasers beside them, and 20,000 LinkedIn posts (QUILLMOOR_BENCH_POSTS="N M"
# for other counts). The floor, BUILD_DIR/bench/startup_floor (baseline_webview.cpp),
# is a bare GTK + WebKitGTK window that paints a static page of 5,000 rows. The program
# (BUILD_DIR/quillmoor) exits once its first complete screen is painted
# (QUILLMOOR_EXIT_AFTER_FIRST_PAINT=1).
#
# Each row is measured in pairs, the floor then the program, and gives the medians:
#   - the start with the lists' cache filled (wall time to the first paint, and the
#     program's user and system CPU), QUILLMOOR_BENCH_RUNS pairs (5); goal at most 1.3x;
#   - the first start, with no cache of the program's own, as many pairs; goal at most 2x;
#   - for information, the first start until every post is listed and painted
#     (QUILLMOOR_EXIT_AFTER_FIRST_PAINT=lists), as many pairs; no goal;
#   - the peak PSS of the whole process tree (web processes included) over the first
#     QUILLMOOR_BENCH_MEMORY_SECONDS (60), QUILLMOOR_BENCH_MEMORY_RUNS pairs (3); goal at
#     most 1.15x;
#   - Refresh, through the real views on the headless host (BUILD_DIR/bench/lists_probe):
#     the longest single step of the UI thread from the click until the lists show a new
#     post; goal within a frame (16.7 ms);
# and the heap the loaded lists hold per listed post.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
floor=$build/bench/startup_floor
app=$build/quillmoor
probe=$build/bench/lists_probe
runs=${QUILLMOOR_BENCH_RUNS:-5}
memory_runs=${QUILLMOOR_BENCH_MEMORY_RUNS:-3}
memory_seconds=${QUILLMOOR_BENCH_MEMORY_SECONDS:-60}
read -r posts linkedin <<<"${QUILLMOOR_BENCH_POSTS:-100000 20000}"

if [[ ! -x $floor ]]; then
  echo "startup: $floor is not built; skipping"
  exit 0
fi
for tool in xvfb-run /usr/bin/time python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "startup: $tool is missing; skipping"
    exit 0
  fi
done
if [[ ! -x $app ]]; then
  echo "startup: $app is not built yet; skipping"
  exit 0
fi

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
mkdir -p "$HOME" "$XDG_CONFIG_HOME/quillmoor"

echo "startup: making a project of $posts blog posts and $linkedin LinkedIn posts"
python3 "$here/make_project.py" "$work/blog" "$posts" "$linkedin"
printf '{\n  "project_path": "%s",\n  "provider": "DeepSeek",\n  "api_key": null\n}' "$work/blog" \
  >"$XDG_CONFIG_HOME/quillmoor/config.json"
chmod 600 "$XDG_CONFIG_HOME/quillmoor/config.json"
# The cache leaves out files changed in the last two seconds.
sleep 2

# The median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# timed FILE COMMAND...: appends "wall user system" (seconds) of one run to FILE.
timed() {
  local file=$1
  shift
  if ! /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/stderr"; then
    echo "startup: $* failed:"
    cat "$work/stderr"
    exit 1
  fi
  tail -1 "$work/time" >>"$file"
}

# column FILE N: the median of column N.
column() { awk -v n="$2" '{ print $n }' "$1" | median; }

# ratios A B: the per-pair ratios of the first columns, as "median min max".
ratios() {
  paste -d' ' "$1" "$2" | awk '{ print $1 / $( (NF / 2) + 1 ) }' | sort -g >"$work/ratios"
  printf '%s %s %s\n' "$(median <"$work/ratios")" "$(head -1 "$work/ratios")" "$(tail -1 "$work/ratios")"
}

export QUILLMOOR_LOG=warn
# The first start fills the lists' cache once its whole read ends (a start that exits before
# keeps nothing); the floor and the page's files are warmed too.
QUILLMOOR_EXIT_AFTER_FIRST_PAINT=lists timed "$work/warm" "$app"
timed "$work/warm" "$floor"

echo "startup: $runs pairs of starts with the cache filled"
for ((i = 0; i < runs; i++)); do
  timed "$work/start-floor" "$floor"
  QUILLMOOR_EXIT_AFTER_FIRST_PAINT=1 timed "$work/start-app" "$app"
done

echo "startup: $runs pairs of first starts"
for ((i = 0; i < runs; i++)); do
  timed "$work/first-floor" "$floor"
  rm -rf "$XDG_CACHE_HOME/quillmoor"
  QUILLMOOR_EXIT_AFTER_FIRST_PAINT=1 timed "$work/first-app" "$app"
done
echo "startup: $runs pairs of first starts until every post is listed"
for ((i = 0; i < runs; i++)); do
  timed "$work/listed-floor" "$floor"
  rm -rf "$XDG_CACHE_HOME/quillmoor"
  QUILLMOOR_EXIT_AFTER_FIRST_PAINT=lists timed "$work/listed-app" "$app"
done
# The probe and the memory runs start from a filled cache, as the starts after the first do.
QUILLMOOR_EXIT_AFTER_FIRST_PAINT=lists timed "$work/warm" "$app"

echo "startup: $memory_runs pairs of ${memory_seconds} s memory runs"
for ((i = 0; i < memory_runs; i++)); do
  BASELINE_STAY=1 python3 "$here/tree_memory.py" --seconds "$memory_seconds" "$floor" >>"$work/memory-floor" || true
  python3 "$here/tree_memory.py" --seconds "$memory_seconds" "$app" >>"$work/memory-app" || true
done

echo "startup: the lists and a Refresh"
"$probe" "$work/blog" "$XDG_CACHE_HOME" >"$work/probe"
probe_value() { awk -v key="$1" '$1 == key { print $2 }' "$work/probe"; }

read -r start_ratio start_low start_high <<<"$(ratios "$work/start-app" "$work/start-floor")"
read -r first_ratio first_low first_high <<<"$(ratios "$work/first-app" "$work/first-floor")"
read -r listed_ratio listed_low listed_high <<<"$(ratios "$work/listed-app" "$work/listed-floor")"
touch "$work/memory-app" "$work/memory-floor"
read -r memory_ratio memory_low memory_high <<<"$(ratios "$work/memory-app" "$work/memory-floor")"
step=$(probe_value refresh_step_ms)

verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "met" : "NOT MET") }'; }
seconds() { awk -v s="$1" 'BEGIN { printf "%.2f s", s }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
span() { awk -v m="$1" -v l="$2" -v h="$3" 'BEGIN { printf "%.2fx (%.2f-%.2f)", m, l, h }'; }

echo
echo "Start to first paint and memory at $posts blog posts + $linkedin LinkedIn posts, under Xvfb;"
echo "medians of paired runs ($runs pairs for the starts, $memory_runs for memory):"
echo
echo "| Work | Quillmoor | Floor | Ratio | Goal |"
echo "|---|---|---|---|---|"
printf '| start, second start (cache filled) | %s (%s user + %s system CPU) | %s | %s | <= 1.3x: %s |\n' \
  "$(seconds "$(column "$work/start-app" 1)")" "$(seconds "$(column "$work/start-app" 2)")" \
  "$(seconds "$(column "$work/start-app" 3)")" "$(seconds "$(column "$work/start-floor" 1)")" \
  "$(span "$start_ratio" "$start_low" "$start_high")" "$(verdict "$start_ratio" 1.3)"
printf '| first start, no cache of the program'"'"'s own | %s (%s user + %s system CPU) | %s | %s | <= 2x: %s |\n' \
  "$(seconds "$(column "$work/first-app" 1)")" "$(seconds "$(column "$work/first-app" 2)")" \
  "$(seconds "$(column "$work/first-app" 3)")" "$(seconds "$(column "$work/first-floor" 1)")" \
  "$(span "$first_ratio" "$first_low" "$first_high")" "$(verdict "$first_ratio" 2)"
printf '| first start, until every post is listed | %s (%s user + %s system CPU) | %s | %s | - (for information) |\n' \
  "$(seconds "$(column "$work/listed-app" 1)")" "$(seconds "$(column "$work/listed-app" 2)")" \
  "$(seconds "$(column "$work/listed-app" 3)")" "$(seconds "$(column "$work/listed-floor" 1)")" \
  "$(span "$listed_ratio" "$listed_low" "$listed_high")"
if ((memory_runs > 0)); then
  printf '| whole-tree memory, peak over the first %s s | %s | %s | %s | <= 1.15x: %s |\n' \
    "$memory_seconds" "$(mib "$(median <"$work/memory-app")")" "$(mib "$(median <"$work/memory-floor")")" \
    "$(span "$memory_ratio" "$memory_low" "$memory_high")" "$(verdict "$memory_ratio" 1.15)"
else
  echo "| whole-tree memory | not measured (QUILLMOOR_BENCH_MEMORY_RUNS=0) | - | - | <= 1.15x |"
fi
printf '| Refresh, longest step of the UI thread (the whole read, %s ms, off it) | %s ms | - | - | within a frame (16.7 ms): %s |\n' \
  "$(probe_value whole_read_ms)" "$step" "$(verdict "$step" 16.7)"
echo
echo "bytes per listed post: $(probe_value bytes_per_post) (the memory the loaded lists hold, over $(probe_value listed_posts) posts);"
echo "  $(probe_value kept_bytes_per_post) once a start shows the kept lists; the lists' own records take $(probe_value list_heap_per_post)"
