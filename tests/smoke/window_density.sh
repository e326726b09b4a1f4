#!/usr/bin/env bash
# Starts Marklean under Xvfb on a high-density screen (QT_SCALE_FACTOR,
# default 2), takes pictures of the whole window on page 1 and, after one
# optimization, on page 4, and checks that they are drawn for that screen:
# the window has the screen's device size, and the side picture, the title
# strip and the buttons carry detail finer than one logical pixel (a window
# drawn at 1x and blown up holds only uniform blocks).
#
# Usage: window_density.sh path/to/marklean [scale] [screenshot-folder]
# The pictures are written as page1@<scale>x.png and page4@<scale>x.png
# when a folder is given.
set -euo pipefail

program=$(realpath "$1")
scale=${2:-2}
shots=${3:-}

for tool in Xvfb xdotool import convert compare; do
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
start_xvfb 1600x1000x24

input="$work/page.htm"
printf '<html>\r\n<body>\r\n<p>Some    text   <strong>here</strong></p>\r\n\r\n</body>\r\n</html>\r\n' >"$input"

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$program" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 10 xdotool search --sync --onlyvisible --name "^Marklean 1\.1$" | head -n 1)
[ -n "$window" ] || { echo "the window did not show"; cat "$work/app.log"; exit 1; }
sleep 0.8

# Window-relative places in logical pixels, as the layout gives them; the
# screen counts device pixels.
device() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
click() {
  xdotool mousemove --window "$window" "$(device "$1")" "$(device "$2")" click 1
  sleep 0.8
}

failed=0
# Pixels of a logical area (x y w h) of the picture that differ from the
# same area with each logical pixel's block made one colour.
finer_than_logical() {
  local shot=$1 x=$2 y=$3 w=$4 h=$5
  local dx dy dw dh
  dx=$(device "$x"); dy=$(device "$y"); dw=$(device "$w"); dh=$(device "$h")
  convert "$shot" -crop "${dw}x${dh}+${dx}+${dy}" +repage "$work/area.png"
  convert "$work/area.png" -sample "${w}x${h}!" -sample "${dw}x${dh}!" "$work/blocks.png"
  compare -metric AE "$work/area.png" "$work/blocks.png" null: 2>&1 || true
}
check_area() {
  local shot=$1 what=$2
  shift 2
  local n
  n=$(finer_than_logical "$shot" "$@")
  n=${n%%.*}
  echo "$what: $n device pixels finer than a logical pixel"
  if [ "${n:-0}" -lt 50 ]; then
    echo "FAIL: $what looks drawn at 1x and blown up"
    failed=1
  fi
}
take() {
  import -window "$window" "$work/$1.png"
  local size expected
  size=$(identify -format '%wx%h' "$work/$1.png")
  expected="$(device 393)x$(device 190)"
  if [ "$size" != "$expected" ]; then
    echo "FAIL: the window is $size device pixels, expected $expected"
    failed=1
  fi
  if [ -n "$shots" ]; then
    mkdir -p "$shots"
    cp "$work/$1.png" "$shots/$1@${scale}x.png"
  fi
}

click $((123 + 1 + 100)) $((24 + 24 + 1 + 7))  # Edit1, inside Panel4
xdotool type --delay 5 "$input"
sleep 0.3
take page1
check_area "$work/page1.png" "side picture" 5 23 113 160
check_area "$work/page1.png" "title strip" 112 2 184 18
check_area "$work/page1.png" "Next button" $((123 + 200)) $((24 + 136)) 55 20

click $((123 + 200 + 27)) $((24 + 136 + 10))  # Next >
click $((123 + 200 + 27)) $((24 + 136 + 10))  # Next >
click $((123 + 200 + 27)) $((24 + 136 + 10))  # Optimize
take page4
check_area "$work/page4.png" "gauge" $((123 + 8)) $((24 + 72)) 25 81

exit "$failed"
