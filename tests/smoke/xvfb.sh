# Sourced by the smoke scripts.
#
# wait_until SECONDS COMMAND...: runs the command every tenth of a second until
# it succeeds, for at most SECONDS of wall time (not a number of tries: on a
# busy machine each try itself takes long); fails when time is up. The limits
# are generous, since they only bound how long a fault takes to be reported.
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# start_xvfb starts an Xvfb on a display number that the server picks itself,
# so scripts running at the same time (or another X server on the machine)
# never share or steal a display; it sets $xvfb (the server's pid) and exports
# DISPLAY, and returns once the server answers.
start_xvfb() {
  local numfile
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  xvfb=$!
  wait_until 60 test -s "$numfile" || { echo "Xvfb did not start"; rm -f "$numfile"; return 1; }
  export DISPLAY=":$(head -n1 "$numfile")"
  rm -f "$numfile"
  wait_until 60 eval 'xdpyinfo >/dev/null 2>&1' || { echo "Xvfb at $DISPLAY does not answer"; return 1; }
}
