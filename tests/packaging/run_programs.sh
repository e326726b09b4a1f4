#!/usr/bin/env bash
# Runs marklean and marklean-cli as a user would, with no display and an
# empty environment: marklean's --help and --version, marklean-cli on the
# sample page. With EXPECTED, the optimized sample must equal it byte for byte.
# Usage: run_programs.sh MARKLEAN MARKLEAN-CLI VERSION SAMPLE [EXPECTED]
set -uo pipefail
marklean=$1
cli=$2
version=$3
sample=$4
expected=${5:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs a program with nothing but a PATH (and the sanitizers' settings of a
# sanitized build): no DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM or
# XDG_RUNTIME_DIR.
bare() {
  local keep=() name
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && keep+=("$name=${!name}")
  done
  env -i PATH=/usr/bin:/bin "${keep[@]}" "$@"
}

# program    arguments   expected first line of standard output
while IFS='|' read -r program args first; do
  [ -n "$program" ] || continue
  bin=$marklean
  [ "$program" = marklean-cli ] && bin=$cli
  # shellcheck disable=SC2086
  bare "$bin" $args >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] || fail "$program $args exits with $rc: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "$program $args writes to standard error: $(cat "$work/err")"
  got=$(head -n 1 "$work/out")
  [ "$got" = "$first" ] || fail "$program $args prints '$got', expected '$first'"
done <<TABLE
marklean|--version|marklean $version
marklean|--help|Usage: marklean [FILE]
marklean|--help --version|Usage: marklean [FILE]
marklean-cli|--version|marklean-cli $version
marklean-cli|--help|Usage: marklean-cli [OPTIONS] [FILE...]
TABLE

grep -q 'marklean-cli' <(bare "$marklean" --help) || fail "marklean --help does not point to marklean-cli"
if bare "$marklean" --version >/dev/full 2>/dev/null; then
  fail "marklean --version reports success on a full standard output"
fi

cp "$sample" "$work/page.html"
if bare "$cli" -o "$work/page.min.html" "$work/page.html" 2>"$work/err"; then
  before=$(stat -c %s "$work/page.html")
  after=$(stat -c %s "$work/page.min.html")
  if [ "$after" -eq 0 ] || [ "$after" -ge "$before" ]; then
    fail "marklean-cli made the sample $before -> $after bytes"
  fi
  if [ -n "$expected" ] && ! cmp -s "$work/page.min.html" "$expected"; then
    fail "marklean-cli's result differs from $expected"
  fi
  cmp -s "$work/page.html" "$sample" || fail "marklean-cli -o changed its input"
else
  fail "marklean-cli on the sample: $(cat "$work/err")"
fi

[ "$failures" -eq 0 ] && echo "programs: all checks pass ($marklean, $cli)"
exit $((failures > 0))
