# Sourced by the Wine tests that look at the program's message boxes: a virtual display
# (Xvfb) for the run, and a run whose boxes are found on that display by their title and
# answered with Return, their default button.
#   start_display            sets DISPLAY to a display of its own; stop_display ends it
#   run_answering_boxes CMD  runs CMD; each box's title goes to $box_titles, one a line;
#                            echoes CMD's exit code

start_display() {
  local n
  for n in $(seq 90 110); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -ac >/dev/null 2>&1 &
    display_pid=$!
    for _ in $(seq 1 30); do
      if DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$display_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$display_pid" 2>/dev/null
  done
  echo "no virtual display could be started"
  return 1
}

stop_display() { [ -n "${display_pid:-}" ] && kill "$display_pid" 2>/dev/null; display_pid=; }

box_titles=$(mktemp)

# A box is a visible top-level window of the run; the program's own window is never shown.
run_answering_boxes() {
  : >"$box_titles"
  "$@" </dev/null >/dev/null 2>&1 &
  local pid=$! id seen=""
  while kill -0 "$pid" 2>/dev/null; do
    id=$(xdotool search --onlyvisible --name '.' 2>/dev/null | head -n 1)
    if [ -n "$id" ] && [ "$id" != "$seen" ]; then
      xdotool getwindowname "$id" >>"$box_titles" 2>/dev/null
      xdotool windowfocus --sync "$id" >/dev/null 2>&1
      xdotool key --clearmodifiers Return >/dev/null 2>&1
      seen=$id
    elif [ -n "$id" ]; then
      # Still there: the key went elsewhere; send it again.
      xdotool windowfocus "$id" >/dev/null 2>&1
      xdotool key Return >/dev/null 2>&1
    fi
    sleep 0.3
  done
  wait "$pid"
  echo $?
}
