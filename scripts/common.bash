# shellcheck shell=bash
# Sourced by every script here: strict mode, a report of the command that failed, the number of
# parallel build jobs, and a way to keep a chatty command quiet that still shows its output when
# it fails.
#   source "$(dirname "$0")/common.bash"

# A failing command also stops the command substitution it runs in ($(helper)), not only the
# script.
set -Eeuo pipefail
shopt -s inherit_errexit

# Parallel jobs of every build: JOBS, or all cores.
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs

# The command quietly ran last when it failed; the failure report names it instead of the
# helper's own return.
quiet_failed=""

# When a command fails under set -e, also inside a function or a sourced file, the last lines say
# which command it was, where, and with what status.
report_failure() {
  local status=$1 command=$2 line=$3 file=$4
  if [[ $command == return* && -n $quiet_failed ]]; then command=$quiet_failed; fi
  echo "${0##*/}: FAILED with status $status: $command" >&2
  echo "${0##*/}:   at line $line of $file" >&2
}
trap 'report_failure $? "$BASH_COMMAND" "$LINENO" "${BASH_SOURCE[0]:-$0}"' ERR

# Runs a command with its output kept aside, and shows that output only when the command fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    quiet_failed="$*"
  fi
  rm -f "$log"
  return "$status"
}
