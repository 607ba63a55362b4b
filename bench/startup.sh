#!/usr/bin/env bash
# Start-up cost of the program against its floor, in a real window under Xvfb.
#
#   bench/startup.sh BUILD_DIR
#
# The floor (BUILD_DIR/bench/bench_startup_floor) is a bare GTK + WebKitGTK window that
# paints a static list of 10,000 rows. The program (BUILD_DIR/quillmoor) opens generated
# projects of 1,000, 10,000 and 100,000 blog posts (QUILLMOOR_BENCH_POSTS lists others),
# each with a fifth as many LinkedIn posts, and exits once its first screen is painted
# (QUILLMOOR_EXIT_AFTER_FIRST_PAINT=1). For each: the wall time of the first start, which
# reads every post and writes the lists' cache; the wall time of the starts after it over
# several runs (hyperfine),
# the peak resident memory of the program's own process (/usr/bin/time) and the peak PSS of
# its whole process tree, web processes included (bench/tree_memory.py); then a table of the
# program against the floor, with the goals for the largest project: start-up at most 1.3x
# the floor's, tree memory at most 1.15x. QUILLMOOR_BENCH_RUNS sets the number of runs (5).
set -euo pipefail

build=$(realpath "${1:-build}")
floor=$build/bench/bench_startup_floor
app=$build/quillmoor
runs=${QUILLMOOR_BENCH_RUNS:-5}
read -r -a sizes <<<"${QUILLMOOR_BENCH_POSTS:-1000 10000 100000}"
tree_memory=$(dirname "$(realpath "$0")")/tree_memory.py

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

# A blog project: the posts spread over the four lists (fr/en, queue/published), and a
# fifth as many LinkedIn posts over theirs.
generate_project() {
  local root=$1 count=$2 i lang folder status
  local langs=(fr en)
  for lang in "${langs[@]}"; do
    mkdir -p "$root/content/$lang/queue" "$root/content/$lang/blog" \
      "$root/content/$lang/linkedin/queue" "$root/content/$lang/linkedin/published"
  done
  for ((i = 0; i < count / 5; i++)); do
    lang=${langs[i % 2]}
    if ((i % 4 < 2)); then folder=queue status=draft; else folder=published status=published; fi
    printf -- '---\ntopic: "LinkedIn post %d about a product"\ndate: "2024-05-%02d"\nlang: "%s"\nstatus: "%s"\n---\n\nA short post for LinkedIn, number %d.\n' \
      "$i" $((i % 28 + 1)) "$lang" "$status" "$i" >"$root/content/$lang/linkedin/$folder/li-$i.md"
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
  local samples=() trees=() i
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
    samples+=("$(tail -1 "$work/rss")")
    trees+=("$(python3 "$tree_memory" "$@")")
  done
  rss_kb=$(printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  tree_kb=$(printf '%s\n' "${trees[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
}

report() {
  awk -v name="$1" -v wall="$2" -v sd="$3" -v kb="$4" -v tree="$5" \
    'BEGIN { printf "%-20s wall %7.3f s ± %.3f   peak RSS %7.1f MiB   tree PSS %7.1f MiB\n", name, wall, sd, kb / 1024, tree / 1024 }'
}

measure floor "$floor"
floor_wall=$wall_mean floor_rss=$rss_kb floor_tree=$tree_kb
report floor "$wall_mean" "$wall_sd" "$rss_kb" "$tree_kb"

if [[ ! -x $app ]]; then
  echo "startup: $app is not built yet; only the floor was measured"
  exit 0
fi

export QUILLMOOR_EXIT_AFTER_FIRST_PAINT=1 QUILLMOOR_LOG=warn
table=()
for posts in "${sizes[@]}"; do
  rm -rf "$work/blog" "$XDG_CACHE_HOME"
  generate_project "$work/blog" "$posts"
  mkdir -p "$XDG_CONFIG_HOME/quillmoor"
  printf '{\n  "project_path": "%s",\n  "provider": "DeepSeek",\n  "api_key": null\n}' "$work/blog" \
    >"$XDG_CONFIG_HOME/quillmoor/config.json"
  chmod 600 "$XDG_CONFIG_HOME/quillmoor/config.json"
  # The cache leaves out files changed in the last two seconds.
  sleep 2
  # The first start reads every post and leaves the lists' cache for the starts after it.
  /usr/bin/time -f %e -o "$work/first" "$app" >/dev/null 2>&1
  first=$(tail -1 "$work/first")
  measure "quillmoor-$posts" "$app"
  report "quillmoor $posts posts" "$wall_mean" "$wall_sd" "$rss_kb" "$tree_kb"
  table+=("$(awk -v p="$posts" -v f="$first" -v w="$wall_mean" -v fw="$floor_wall" -v r="$rss_kb" -v t="$tree_kb" -v ft="$floor_tree" \
    'BEGIN { printf "| %'"'"'9d | %6.2f s | %6.2f s | %6.2fx | %7.1f MiB | %7.1f MiB | %6.2fx |", p, f, w, w / fw, r / 1024, t / 1024, t / ft }')")
  last_wall=$wall_mean last_tree=$tree_kb last_posts=$posts
done

echo
echo "Start to first paint, the program against the floor (wall $(awk -v w="$floor_wall" 'BEGIN { printf "%.2f s", w }'), tree PSS $((floor_tree / 1024)) MiB):"
echo "(first start: no cache yet; start: the starts after it, which find the lists' cache)"
echo "|     posts |    first |    start | x floor | main RSS    | tree PSS    | x floor |"
echo "|-----------|----------|----------|---------|-------------|-------------|---------|"
printf '%s\n' "${table[@]}"
awk -v p="$last_posts" -v w="$last_wall" -v fw="$floor_wall" -v t="$last_tree" -v ft="$floor_tree" 'BEGIN {
  printf "goal at %d posts: start at most 1.30x the floor: %.2fx, %s\n", p, w / fw, w / fw <= 1.30 ? "met" : "NOT MET"
  printf "goal at %d posts: tree memory at most 1.15x the floor: %.2fx, %s\n", p, t / ft, t / ft <= 1.15 ? "met" : "NOT MET"
}'
