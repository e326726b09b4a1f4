#!/usr/bin/env bash
# Starts Marklean under Xvfb, types a document's path into Edit1, clicks
# Next, Next and Optimize where the layout puts them, and checks that the
# document was optimized in place; drags the window by its title strip;
# toggles stay-on-top and expects the same X window; then closes it with
# the quit question answered Yes and expects a clean exit.
# Then walks the road three more times with the keyboard alone: once typing
# the path and closing with Escape, once on to Restore and back to page 1
# by Tab, Space and Enter, and once opened as `marklean FILE` (as the file
# manager does) and closing with Alt+F4, which no window manager turns into
# a close request here.
#
# Usage: window_road.sh path/to/marklean [screenshot-folder]
set -euo pipefail

program=$(realpath "$1")
shots=${2:-}

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/xvfb.sh"
start_xvfb 1024x768x24

input="$work/page.htm"
printf '<html>\r\n<body>\r\n<p>Some    text   <strong>here</strong></p>\r\n\r\n</body>\r\n</html>\r\n' >"$input"
before=$(stat -c %s "$input")

QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 10 xdotool search --sync --onlyvisible --name "^Marklean 1\.1$" | head -n 1)
[ -n "$window" ] || { echo "the window did not show"; cat "$work/app.log"; exit 1; }
sleep 0.5  # mapped is not yet painted and listening

shot() {
  if [ -n "$shots" ] && command -v import >/dev/null 2>&1; then
    mkdir -p "$shots"
    import -window root "$shots/$1.png"
  fi
}

# Places are window-relative: the pages start at 123,24; each button is
# 55 x 20 and clicked in its middle. Clicks at one place are spaced beyond
# the double-click time so that each one counts as a click of its own.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.8
}

shot page1-empty
click $((123 + 1 + 100)) $((24 + 24 + 1 + 7))  # Edit1, inside Panel4
xdotool type --delay 5 "$input"
sleep 0.3
shot page1
click $((123 + 200 + 27)) $((24 + 136 + 10))  # OrvexButton2: Next >
shot page2
click $((123 + 200 + 27)) $((24 + 136 + 10))  # OrvexButton6: Next >
shot page3
click $((123 + 200 + 27)) $((24 + 136 + 10))  # OrvexButton10: Optimize
shot page4

# The run goes on a worker thread: wait for its result (up to 10 s).
for _ in $(seq 50); do
  [ "$(stat -c %s "$input")" -ge "$before" ] || break
  sleep 0.2
done
after=$(stat -c %s "$input")
echo "input $before bytes, optimized $after bytes"
if [ "$after" -ge "$before" ]; then
  echo "the document was not optimized"
  cat "$input"
  exit 1
fi
if grep -q '  ' "$input"; then
  echo "runs of blanks are left"
  exit 1
fi

# Dragging the title strip moves the window (no window manager here: the
# window follows the mouse itself); dragging a page does not.
position() { xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }
drag() {
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1
  sleep 0.2
  xdotool mousemove_relative 20 10
  sleep 0.1
  xdotool mousemove_relative 20 20
  sleep 0.2
  xdotool mouseup 1
  sleep 0.8
}
read -r x0 y0 < <(position)
drag 80 10
read -r x1 y1 < <(position)
if [ "$x1" -ne $((x0 + 40)) ] || [ "$y1" -ne $((y0 + 30)) ]; then
  echo "dragging the title strip moved the window from $x0,$y0 to $x1,$y1"
  exit 1
fi
drag $((123 + 100)) $((24 + 70))
read -r x2 y2 < <(position)
if [ "$x2" -ne "$x1" ] || [ "$y2" -ne "$y1" ]; then
  echo "dragging a page moved the window from $x1,$y1 to $x2,$y2"
  exit 1
fi

# Stay on top changes the hint of the window the desktop has: no new X
# window, and the old one still shows.
click $((21 + 7)) $((2 + 9))
shot ontop
if ! timeout 5 xdotool search --onlyvisible --name "^Marklean 1\.1$" | grep -qx "$window"; then
  echo "stay-on-top replaced the X window $window"
  exit 1
fi
click $((21 + 7)) $((2 + 9))

# Waits for the program to end after the quit question was answered.
expect_exit() {
  for _ in $(seq 1 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "the program did not end after $1"
    exit 1
  fi
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || { echo "the program ended with $status"; cat "$work/app.log"; exit 1; }
}

# The close control, then Yes to the quit question.
click $((373 + 9)) $((2 + 9))
xdotool key y
expect_exit "Yes"

# Starts the program (with any arguments) and finds its window.
start() {
  QT_QPA_PLATFORM=xcb "$program" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  window=$(timeout 10 xdotool search --sync --onlyvisible --name "^Marklean 1\.1$" | head -n 1)
  [ -n "$window" ] || { echo "the window did not show"; cat "$work/app.log"; exit 1; }
  sleep 0.5
}

# Enter on pages 1, 2 and 3: Next >, Next >, Optimize.
enter_to_result() {
  for page in 1 2 3; do
    xdotool key Return
    sleep 0.5
    shot "keys-$1-page$((page + 1))"
  done
}

# As above, the run's result is waited for, not taken at a fixed moment
# that a busy machine may not have reached.
expect_optimized() {
  local size tries=0
  size=$(stat -c %s "$1")
  while [ "$size" -ge "$before" ] && [ $tries -lt 50 ]; do
    sleep 0.2
    tries=$((tries + 1))
    size=$(stat -c %s "$1")
  done
  if [ "$size" -ge "$before" ]; then
    echo "$2: the document was not optimized ($size bytes)"
    exit 1
  fi
}

# The keyboard alone: the path field has the keys at start.
typed="$work/typed.htm"
printf '<html>\r\n<body>\r\n<p>Some    text   <strong>here</strong></p>\r\n\r\n</body>\r\n</html>\r\n' >"$typed"
start
xdotool type --delay 5 "$typed"
sleep 0.3
enter_to_result typed
expect_optimized "$typed" "typed path, Enter"
xdotool key Escape
sleep 0.5
shot keys-typed-quit
xdotool key Return  # Yes is the default answer
expect_exit "Escape and Return"

# The keyboard road to Restore and back to page 1: on the result page Tab
# goes through the title strip's four controls, then the link, New File
# and Restore; Space presses Restore, Enter answers its message; Shift+Tab
# goes back to New File and Enter starts over on page 1, where the path
# field has the keys again and a second document goes the whole road.
restored="$work/restored.htm"
printf '<html>\r\n<body>\r\n<p>Some    text   <strong>here</strong></p>\r\n\r\n</body>\r\n</html>\r\n' >"$restored"
original=$(cat "$restored")
start
xdotool type --delay 5 "$restored"
sleep 0.3
enter_to_result restore
expect_optimized "$restored" "keyboard road"
for _ in 1 2 3 4 5 6 7; do
  xdotool key Tab
  sleep 0.1
done
shot keys-restore-focus
xdotool key space
sleep 0.8
shot keys-restore-message
xdotool key Return
sleep 0.5
if [ "$(cat "$restored")" != "$original" ]; then
  echo "Restore from the keyboard did not give the document back"
  exit 1
fi
xdotool key shift+Tab
sleep 0.2
xdotool key Return
sleep 0.5
shot keys-restore-page1
second="$work/second.htm"
printf '<html>\r\n<body>\r\n<p>Some    text   <strong>here</strong></p>\r\n\r\n</body>\r\n</html>\r\n' >"$second"
xdotool type --delay 5 "$second"
sleep 0.3
enter_to_result again
expect_optimized "$second" "page 1 after New File, by keys"
xdotool key Escape
sleep 0.5
xdotool key Return
expect_exit "the keyboard road and Escape"

# Opened with a file, as the desktop entry does; closed with Alt+F4.
given="$work/given page.htm"
printf '<html>\r\n<body>\r\n<p>Some    text   <strong>here</strong></p>\r\n\r\n</body>\r\n</html>\r\n' >"$given"
start "$given"
enter_to_result given
expect_optimized "$given" "marklean FILE, Enter"
xdotool key alt+F4
sleep 0.5
xdotool key Return
expect_exit "Alt+F4 and Return"
echo "ok"
