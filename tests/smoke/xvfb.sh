# Sourced by the smoke tests. start_xvfb SCREEN starts a private X server
# (SCREEN as in 1024x768x24) and waits until it answers. Needs $work, a
# scratch folder; sets xvfb_pid and exports DISPLAY.
start_xvfb() {
  # Xvfb picks a free display itself and tells us which: choosing one here
  # races with any other X server starting at the same moment.
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  local display
  display=$(head -n 1 "$work/display" 2>/dev/null || true)
  [ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$display"
  for _ in $(seq 1 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
}
