# Shared by the command-line test scripts: sourced, not run.
#
#   check DESCRIPTION COMMAND...   counts COMMAND's success or reports its failure
#   finish                         prints the counts; fails when any check failed
failures=0
passes=0
check() {
  local description=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL: $description"
  fi
}
finish() {
  echo "$passes passed, $failures failed"
  ((failures == 0))
}
