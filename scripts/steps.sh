# What the scripts say while they work: one line per step, with its progress while it runs,
# and the step's own output kept in a log file. Sourced by scripts/*.sh, fuzz/run.sh and .ci/run.
#
#   steps_begin NAME     once, first: NAME starts every line ("test.sh"). The outermost script
#                        that calls it (one run by hand) also ends the run with one line naming
#                        the step that failed, where it failed, and its log.
#   step LABEL LOG CMD...
#                        runs CMD (a program or a function of the script) with its output, both
#                        streams, appended to LOG. Says "NAME: LABEL" at once; while it runs,
#                        every STEPS_TICK_S seconds (default 5; in a terminal, every second, in
#                        place) how long it has run and how far it has got; at its end how long
#                        it took. A failure prints LOG's last lines and returns CMD's status.
#                        STEP_PROGRESS=FUNCTION names what reads the progress from LOG (default
#                        step_fraction: a build's [N/M], ctest's N/M).
#   steps_summary TEXT   the run's last line, said by the script: "NAME: TEXT".
#   steps_time SECONDS   "4 min 12 s".
#
# A step's CMD runs in the script's own shell, where `set -e` does not hold: a function given
# as CMD chains its commands with && or returns on failure itself.

steps_time() {
  local s=$1
  if [ "$s" -ge 60 ]; then echo "$((s / 60)) min $((s % 60)) s"; else echo "$s s"; fi
}

# The latest "[N/M]" of ninja or "N/M Test" of ctest in the log, as "N/M".
step_fraction() {
  tail -c 16384 "$1" 2>/dev/null | grep -oE '^\[[0-9]+/[0-9]+\]|^ *[0-9]+/[0-9]+ Test' | tail -n 1 |
    grep -oE '[0-9]+/[0-9]+' || true
}

# How far a configure-and-make build has got: configure's latest check, then how many files
# make has compiled (libtool's compile commands, else the compiler's -c), and the latest.
step_compiled() {
  local n last
  n=$(grep -c -- '--mode=compile' "$1" 2>/dev/null || true)
  [ "${n:-0}" -gt 0 ] || n=$(grep -cE ' -c .*\.(c|cpp)( |$)' "$1" 2>/dev/null || true)
  if [ "${n:-0}" -eq 0 ]; then
    last=$(grep -E '^checking ' "$1" 2>/dev/null | tail -n 1 | cut -c 1-60 || true)
    [ -z "$last" ] || echo "configure: $last"
    return 0
  fi
  last=$(grep -oE '[A-Za-z0-9_./-]+\.(c|cpp)$' "$1" 2>/dev/null | tail -n 1 || true)
  echo "$n files compiled${last:+, the last $last}"
}

# What apt is at: the package it fetches, unpacks or sets up.
step_apt() {
  tail -c 4096 "$1" 2>/dev/null | grep -oE '^(Get:[0-9]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+|Unpacking [^ ]+|Setting up [^ ]+)' |
    tail -n 1 || true
}

steps_begin() {
  STEPS_NAME=$1
  STEPS_TOP=""
  STEPS_START=$SECONDS
  STEPS_SAID=""
  if [ -z "${STEPS_FAILED:-}" ]; then
    STEPS_FAILED=$(mktemp)
    export STEPS_FAILED
    STEPS_TOP=1
    trap steps_end EXIT
  fi
}

steps_summary() {
  echo "$STEPS_NAME: $*"
  STEPS_SAID=1
}

# The outermost script's last line on failure.
steps_end() {
  local status=$? failed="" entry
  kill "${STEPS_TICKER:-}" 2>/dev/null || true
  while IFS= read -r entry; do failed=$entry; done <"$STEPS_FAILED"
  rm -f "$STEPS_FAILED"
  [ "$status" -eq 0 ] || [ -n "$STEPS_SAID" ] && return "$status"
  local s=$((SECONDS - STEPS_START)) took
  if [ "$s" -ge 60 ]; then took="$((s / 60)) min $((s % 60)) s"; else took="$s s"; fi
  if [ -n "$failed" ]; then
    echo "$STEPS_NAME: FAILED after $took: ${failed%%	*}; its log is ${failed#*	}"
  else
    echo "$STEPS_NAME: FAILED after $took (status $status); see the lines above"
  fi
  return "$status"
}

step() {
  local label=$1 log=$2
  shift 2
  mkdir -p "${log%/*}"
  : >"$log"
  local start=$SECONDS tty="" tick=${STEPS_TICK_S:-5} progress=${STEP_PROGRESS:-step_fraction}
  [ -t 1 ] && tty=1 && tick=1
  local line="$STEPS_NAME: $label"
  # In a terminal the step's one line is rewritten in place; in a log, a step that ends within
  # its first tick is one line, and a longer one says how it goes at every tick. The ticker
  # leaves off when killed, or when the script has gone.
  [ -n "$tty" ] && printf '%s ...' "${line:0:$((${COLUMNS:-$(tput cols 2>/dev/null || echo 80)} - 5))}"
  # (The ticker must not hold the script's ending: killed as it starts, it would run it.)
  trap - EXIT
  (
    said=$start
    while sleep 1 && kill -0 $$ 2>/dev/null; do
      # By the clock, not by the count of sleeps: a busy machine wakes late.
      [ $((SECONDS - said)) -ge "$tick" ] || continue
      said=$SECONDS
      how=$("$progress" "$log")
      now="$(steps_time $((SECONDS - start)))${how:+, $how}"
      if [ -n "$tty" ]; then
        # Cut to the terminal's width: a line that wrapped could not be written over.
        text="$line: $now"
        printf '\r\033[K%s' "${text:0:$((${COLUMNS:-$(tput cols 2>/dev/null || echo 80)} - 1))}"
      else
        echo "$line: $now"
      fi
    done
  ) &
  STEPS_TICKER=$!
  [ -z "${STEPS_TOP:-}" ] || trap steps_end EXIT
  local status=0
  "$@" >>"$log" 2>&1 </dev/null || status=$?
  kill "$STEPS_TICKER" 2>/dev/null || true
  wait "$STEPS_TICKER" 2>/dev/null || true
  STEPS_TICKER=""
  local took
  took=$(steps_time $((SECONDS - start)))
  [ -n "$tty" ] && printf '\r\033[K'
  if [ "$status" -eq 0 ]; then
    echo "$line: done in $took"
    return 0
  fi
  echo "$line: FAILED after $took (status $status); the last lines of $log:"
  tail -n 25 "$log" | sed 's/^/    /'
  printf '%s\t%s\n' "$label" "$log" >>"$STEPS_FAILED"
  return "$status"
}
