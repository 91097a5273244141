# shellcheck shell=bash
# Runs a built libFuzzer target; sourced by scripts/fuzz-cnclink and scripts/fuzz-parsers.
#
# A bounded run (the default) is one process for a number of seconds with the sanitizers'
# full settings. A long run (--runs N) goes on until N executions in rounds of fresh
# processes, several at a time on one shared corpus: a process that runs for hours slows
# down (up to three times) as its corpus drifts to the longest inputs the length limit
# allows, and a fresh one on the same corpus does not. Long runs use AddressSanitizer's
# lean settings (no allocation stacks, a small use-after-free quarantine, no leak check,
# no filling of new blocks), about twice the rate; a finding is replayed with the full
# settings, which the bounded runs use, so leaks are found there.
#
#   ZELT_FUZZ_WORKERS=2          processes at a time in a long run (default: the cores)
#   ZELT_FUZZ_ROUND_SECONDS=600  longest life of one process of a long run

fuzz_lean_asan=malloc_context_size=0:quarantine_size_mb=16:detect_leaks=0:max_malloc_fill_size=0

# The command line's limit: sets fuzz_runs (empty for a bounded run) from "--runs N".
fuzz_parse_limit() {
  fuzz_runs=
  if [ "${1:-}" = "--runs" ]; then
    fuzz_runs=${2:-}
    if ! [[ $fuzz_runs =~ ^[1-9][0-9]*$ ]]; then
      echo "--runs needs a number of executions, not '$fuzz_runs'" >&2
      exit 2
    fi
  elif [ -n "${1:-}" ]; then
    echo "unknown argument '$1' (only --runs N)" >&2
    exit 2
  fi
}

fuzz_executions() { # log
  sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1 | grep -E '^[0-9]+$' || echo 0
}

fuzz_stats() { # label log
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$2" | sed "s/^/$1 /"
}

# What a finding left: the end of its log and where its input is; with --replay, the input
# run again with the sanitizers' full settings (a long run's processes had lean ones).
fuzz_report_finding() { # label binary log [--replay]
  local input
  input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$3" | tail -n 1)
  tail -n 40 "$3"
  if [ "${4:-}" = "--replay" ] && [ -n "$input" ] && [ -f "$input" ]; then
    echo "$1: replaying $input with the full sanitizer settings" >&2
    ASAN_OPTIONS='' "$2" "$input" 2>&1 | tail -n 40 || true
  fi
  echo "$1: failed; the input is in $(dirname "${input:-$3}")/" >&2
}

# One target: its work corpus and logs go to the output folder, named after the target;
# the seed corpus is read too. Non-zero on a finding.
fuzz_target() { # label name binary max_len seed_corpus out default_seconds
  local label=$1 name=$2 binary=$3 max_len=$4 seeds=$5 out=$6 seconds=${ZELT_FUZZ_SECONDS:-$7}
  local corpus=$out/corpus-$name
  local options=(-max_len="$max_len" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/$name-")
  mkdir -p "$corpus"
  if [ -z "$fuzz_runs" ]; then
    echo "$label: running $name for ${seconds}s"
    if ! "$binary" -max_total_time="$seconds" "${options[@]}" "$corpus" "$seeds" 2>"$out/$name.log"; then
      fuzz_report_finding "$label" "$binary" "$out/$name.log"
      return 1
    fi
    fuzz_stats "$label: $name" "$out/$name.log"
    return 0
  fi

  local workers=${ZELT_FUZZ_WORKERS:-$(nproc)} round_seconds=${ZELT_FUZZ_ROUND_SECONDS:-600}
  local scratch=${TMPDIR:-/tmp}
  # The program split target writes files; on a memory file system that costs nothing.
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch=/dev/shm
  fi
  local executed=0 round=0 started=$SECONDS
  rm -f "$out/$name"-round*-*.log
  echo "$label: running $name for $fuzz_runs executions, $workers at a time in rounds of at most ${round_seconds}s"
  while [ "$executed" -lt "$fuzz_runs" ]; do
    round=$((round + 1))
    local share=$(((fuzz_runs - executed + workers - 1) / workers)) worker
    local -A log_of=()
    for ((worker = 1; worker <= workers; worker++)); do
      local log=$out/$name-round$round-$worker.log
      ASAN_OPTIONS=$fuzz_lean_asan TMPDIR=$scratch nice -n 19 "$binary" -runs="$share" \
        -max_total_time="$round_seconds" "${options[@]}" "$corpus" "$seeds" 2>"$log" &
      log_of[$!]=$log
    done
    # A finding ends the round at once: the other processes are interrupted.
    local finding='' before=$executed pid status
    while [ "${#log_of[@]}" -gt 0 ]; do
      status=0
      wait -n -p pid "${!log_of[@]}" || status=$?
      log=${log_of[$pid]}
      unset "log_of[$pid]"
      executed=$((executed + $(fuzz_executions "$log")))
      if [ "$status" -ne 0 ] && [ -z "$finding" ]; then
        finding=$log
        [ "${#log_of[@]}" -eq 0 ] || kill -INT "${!log_of[@]}" 2>/dev/null || true
      fi
    done
    echo "$label: $name round $round: $executed of $fuzz_runs executions, $((SECONDS - started))s"
    if [ -n "$finding" ]; then
      fuzz_report_finding "$label" "$binary" "$finding" --replay
      return 1
    fi
    if [ "$executed" -eq "$before" ]; then
      echo "$label: $name executed nothing in round $round; see $out/$name-round$round-1.log" >&2
      return 1
    fi
  done
  awk -v label="$label: $name" '/^stat::peak_rss_mb:/ { if ($2 > peak) peak = $2 }
    END { print label " stat::peak_rss_mb: " peak " (the largest process)" }' "$out/$name"-round*-*.log
}
