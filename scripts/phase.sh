# Sourced by the test scripts: runs one phase of a run under a header and
# prints how long it took, so a long run shows where it is.
#   phase "name" command args...   (returns the command's status)
phase() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "=== $name"
  "$@" || status=$?
  if [ $status -eq 0 ]; then
    echo "=== $name: done in $((SECONDS - start)) s"
  else
    echo "=== $name: FAILED after $((SECONDS - start)) s"
  fi
  return $status
}
