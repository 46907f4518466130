#!/usr/bin/env bash
# Runs the libFuzzer targets; never part of CI.
#   scripts/fuzz.sh list               names the targets
#   scripts/fuzz.sh TARGET [SECONDS]   runs one target (default 60 s)
#   scripts/fuzz.sh all [SECONDS]      runs every target for SECONDS each
#   scripts/fuzz.sh A,B,C [SECONDS]    runs those targets as "all" runs every one
# Builds with clang-14 in build/fuzz (installing clang-14 and its runtime
# when missing), starts from the checked-in corpus tests/fuzz/corpus/TARGET
# and writes what it finds into build/fuzz/corpus/TARGET; inputs worth
# keeping are copied into the checked-in corpus by hand. Crashes, hangs and
# failed checks land in build/fuzz/artifacts.
#
# A run goes on past a finding: libFuzzer fuzzes in a child process
# (-fork=1) and starts another after a crash, a hang or a failed check
# (-ignore_crashes, -ignore_timeouts, -ignore_ooms), each kept as an
# artifact. After the run every new artifact is run again alone and
# classified by what stopped it (the failed check, the sanitizer's summary,
# the time-out); the table counts the distinct findings and lists each with
# how many inputs showed it and one of them.
#
# Each target gets the longest input its text can sensibly have (a key name,
# a statement, a file) and reaches it soon: -len_control lets the length of
# mutated inputs grow after a few hundred runs without new coverage instead of libFuzzer's slow default; the slowest targets
# (a regex, a statement run against the stand-in or translated, a script)
# and the file targets get the whole length at once. FUZZ_JOBS=N (default 1) runs
# up to N targets at once, each its own process on its own core: keep N at
# or below the cores that are free, or the executions per second measure
# the machine's load, not the target. Every run's log is kept in
# build/fuzz/logs/TARGET.log; after the runs a table gives per target the
# executions, the executions per second over the time the target ran, the
# coverage (cov: edges, ft: features), the corpus, the longest input the
# run itself reached (not a seed) against its limit, and the findings.
set -euo pipefail
cd "$(dirname "$0")/.."
targets() {
  sed -n 's/^ *tavrelix_fuzz_target(\([a-z0-9_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt
}
# -max_len and -len_control per target, by the text it parses.
length_options() {
  case "$1" in
  cellinput | width | logon) echo "-max_len=512 -len_control=10" ;;    # a line typed into a box
  objectcell | ocivalues | template) echo "-max_len=2048 -len_control=20" ;; # a value
  # a pattern's choices and its subject, or a pattern's text (256 units) and subject (128)
  regex) echo "-max_len=768 -len_control=0" ;;
  translate | ociexec) echo "-max_len=4096 -len_control=0" ;;           # a statement, slow
  codepage) echo "-max_len=8192 -len_control=20" ;;                     # a conversion's text
  scheme_reader | scheme_eval | macro) echo "-max_len=16384 -len_control=0" ;; # a script, slow
  *) echo "-max_len=20000 -len_control=0" ;; # a file: ini, keywords, splitter, textfile, rc, searchcond, export
  esac
}
target=${1:-}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-1}
if [ "$target" = list ]; then
  targets
  exit 0
fi
if [ "$target" = all ]; then
  run=$(targets)
else
  run=${target//,/ }
fi
for t in $run; do
  targets | grep -qx "$t" || target=
done
if [ -z "$target" ]; then
  echo "usage: $0 list | all [SECONDS] | TARGET[,TARGET...] [SECONDS]; targets: $(targets | tr '\n' ' ')" >&2
  exit 2
fi

scripts/deps.sh test
missing=()
for p in clang-14 libclang-rt-14-dev; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTAVRELIX_LIBFUZZER=ON -DTAVRELIX_BENCH=OFF >/dev/null
# shellcheck disable=SC2046
cmake --build build/fuzz --target $(for t in $run; do echo "fuzz_$t"; done)

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build/fuzz/artifacts build/fuzz/logs

# One target's run into its log (and the terminal with -v); the stamp file
# tells this run's findings and corpus from older ones.
fuzz_one() {
  local t=$1 work=build/fuzz/corpus/$1
  mkdir -p "$work"
  touch "build/fuzz/logs/$t.start"
  # One call past a few seconds is a hang: the engines' budgets end every call.
  # shellcheck disable=SC2046
  "build/fuzz/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    $(length_options "$t") -artifact_prefix="build/fuzz/artifacts/$t-" "$work" "tests/fuzz/corpus/$t" 2>&1 |
    if [ "${2:-}" = -v ]; then tee "build/fuzz/logs/$t.log"; else cat >"build/fuzz/logs/$t.log"; fi || true
  classify "$t"
}

# What stopped the target on one input: the failed check, the sanitizer's
# or libFuzzer's error with the first frame of ours, or a time-out.
finding_of() {
  local t=$1 input=$2 out
  case "$(basename "$input")" in
  "$t"-timeout-*) echo "time-out" && return ;;
  "$t"-oom-*) echo "out of memory" && return ;;
  esac
  out=$(timeout 60 "build/fuzz/fuzz/fuzz_$t" -timeout=10 -rss_limit_mb=2048 "$input" 2>&1 || true)
  if grep -q '^fuzz check failed: ' <<<"$out"; then
    grep -m1 '^fuzz check failed: ' <<<"$out"
  elif grep -q '^SUMMARY: ' <<<"$out"; then
    grep -m1 '^SUMMARY: ' <<<"$out" | sed 's/^SUMMARY: //; s| [^ ]*/\([^/ ]*:[0-9]*\)| \1|'
  elif grep -q 'ERROR: libFuzzer: ' <<<"$out"; then
    echo "$(grep -m1 -o 'ERROR: libFuzzer: [a-z -]*' <<<"$out") at $(grep -m1 -o ' in [^ ]* /work[^ ]*\| in [^ ]* [a-z_/]*/[^ ]*:[0-9]*' <<<"$out" | sed 's|/[^ ]*/||')"
  else
    echo "no longer reproduces"
  fi
}

# The run's artifacts by finding: build/fuzz/logs/TARGET.findings holds one
# line per distinct finding (inputs, one input, the finding).
classify() {
  local t=$1 f
  find build/fuzz/artifacts -name "$t-*" -type f -newer "build/fuzz/logs/$t.start" | sort | head -200 |
    while read -r f; do printf '%s\t%s\n' "$(finding_of "$t" "$f")" "$f"; done |
    awk -F'\t' '{ n[$1]++; if (!($1 in one)) one[$1] = $2 } END { for (k in n) printf "%d\t%s\t%s\n", n[k], one[k], k }' |
    sort -rn >"build/fuzz/logs/$t.findings"
}

# The table row of a finished run, from its log, its corpus and findings.
report_row() {
  local t=$1 log=build/fuzz/logs/$1.log
  local status runs took cov ft corp longest limit findings
  # The parent's last status line ("#N: cov: C ft: F corp: K exec/s E ...
  # time: Ts job: J"): N executions over T seconds.
  status=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1 || true)
  runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$status")
  took=$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$status")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$status")
  # The longest input this run added to its corpus (a seed copied there,
  # named by its hash as the checked-in ones are, does not count).
  longest=$(find "build/fuzz/corpus/$t" -type f -newer "build/fuzz/logs/$t.start" -printf '%f %s\n' |
    grep -vFf <(find "tests/fuzz/corpus/$t" -type f -printf '%f \n') | cut -d' ' -f2 | sort -n | tail -1 || true)
  limit=$(length_options "$t" | sed 's/-max_len=\([0-9]*\).*/\1/')
  findings=$(wc -l <"build/fuzz/logs/$t.findings" 2>/dev/null || echo 0)
  printf '%-14s %12s %8s %7s %7s %7s %12s %10s\n' "$t" "${runs:-?}" \
    "$(( ${runs:-0} / (${took:-0} > 0 ? ${took:-1} : 1) ))" "${cov:-?}" "${ft:-?}" "${corp:-?}" \
    "${longest:-0}/$limit" "$findings"
}

table() {
  printf '\n%-14s %12s %8s %7s %7s %7s %12s %10s\n' target executions exec/s cov ft corpus longest findings
  for t in "$@"; do report_row "$t"; done
  local any=0
  for t in "$@"; do
    [ -s "build/fuzz/logs/$t.findings" ] || continue
    [ "$any" = 1 ] || printf '\nfindings (inputs, one input, what stopped the target):\n'
    any=1
    sed "s/^/$t\t/" "build/fuzz/logs/$t.findings"
  done
  [ "$any" = 0 ]
}

if [ "$target" = "$run" ]; then
  echo "== $target: $seconds s"
  fuzz_one "$target" -v || true
  table "$target"
  exit
fi

echo "== $(wc -w <<<"$run") targets for $seconds s each, $jobs at a time (logs in build/fuzz/logs)"
running=0
for t in $run; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "-- $t"
  (fuzz_one "$t" || echo "   $t stopped early: see build/fuzz/logs/$t.log") &
  running=$((running + 1))
done
wait
# shellcheck disable=SC2086
table $run
