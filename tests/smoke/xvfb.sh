# Sourced by the smoke scripts. start_xvfb starts an Xvfb on a display number
# that the server picks itself, so scripts running at the same time (or another
# X server on the machine) never share or steal a display; it sets $xvfb (the
# server's pid) and exports DISPLAY, and returns once the server answers.
start_xvfb() {
  local numfile
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
  [ -s "$numfile" ] || { echo "Xvfb did not start"; rm -f "$numfile"; return 1; }
  export DISPLAY=":$(head -n1 "$numfile")"
  rm -f "$numfile"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
