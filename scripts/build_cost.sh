#!/usr/bin/env bash
# Measures what a cold build costs, as a new machine would pay it: a fresh
# clone, no ccache, every compile and link timed for its peak memory.
#   scripts/build_cost.sh [--cores LIST] [--tests] [--keep DIR]
#     --cores 0,1   pin the build (and tests) to these cores (taskset)
#     --tests       also run the suite (ctest, as test.sh does) and time it
#     --keep DIR    clone into DIR and leave it (default: a temporary folder)
# Prints wall and CPU time, the ten most expensive steps (.ninja_log) and the
# peak memory of the largest compile and link.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
cores="" tests=0 keep=""
while (($#)); do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --tests) tests=1; shift ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
work=${keep:-$(mktemp -d)}
rm -rf "$work"
git clone -q "$src" "$work"
# The fonts are fetched at set-up, not kept in git.
mkdir -p "$work/app/assets/fonts"
cp "$src"/app/assets/fonts/*.ttf "$src"/app/assets/fonts/OFL.txt "$work/app/assets/fonts/" 2>/dev/null || true
pin=(); [ -n "$cores" ] && pin=(taskset -c "$cores")
jobs=$("${pin[@]}" nproc)
log=$work/compile-memory.log
# Every compile and link runs under time(1): peak resident memory in kB,
# seconds of wall time, the output file.
wrap=$work/measure-step.sh
cat >"$wrap" <<WRAP
#!/usr/bin/env bash
out=\$(printf '%s\n' "\$@" | grep -A1 -x -e '-o' | tail -n1)
exec /usr/bin/time -a -o "$log" -f "%M %e \$out" "\$@"
WRAP
chmod +x "$wrap"
export CCACHE_DISABLE=1
cmake -S "$work" -B "$work/build/dev" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$wrap" -DCMAKE_C_COMPILER_LAUNCHER="$wrap" \
  -DCMAKE_CXX_LINKER_LAUNCHER="$wrap" >/dev/null
/usr/bin/time -o "$work/build-time.txt" -f "%e %U %S" "${pin[@]}" ninja -C "$work/build/dev" -j "$jobs" >/dev/null
read -r wall user sys <"$work/build-time.txt"
printf 'cold build on %s cores: %.0f s wall, %.0f s CPU (%.0f user + %.0f system)\n' \
  "$jobs" "$wall" "$(echo "$user + $sys" | bc)" "$user" "$sys"
echo "ten most expensive steps (s, .ninja_log):"
awk 'NR>1 {printf "%7.1f %s\n", ($2-$1)/1000, $4}' "$work/build/dev/.ninja_log" | sort -rn | head -10
echo "peak memory (MB) of the largest compiles and links:"
grep -v -e '^Command' "$log" | sort -rn | head -5 | awk '{printf "%7.0f %s\n", $1/1024, $3}'
if ((tests)); then
  cd "$work"
  bash scripts/make_demo_pictures.sh >/dev/null 2>&1 || true
  /usr/bin/time -o "$work/test-time.txt" -f "%e" env QT_QPA_PLATFORM=offscreen "${pin[@]}" \
    ctest --test-dir build/dev -j "$jobs" --repeat until-pass:2 >"$work/ctest.log" 2>&1 || true
  tail -n 3 "$work/ctest.log"
  printf 'test suite on %s cores: %.0f s wall\n' "$jobs" "$(cat "$work/test-time.txt")"
fi
[ -n "$keep" ] || rm -rf "$work"
