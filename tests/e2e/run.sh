#!/usr/bin/env bash
# End-to-end: the real tessaline in a real X server (Xvfb), driven with real input events
# (xdotool), checked the way a user would check: the converted sample on the clipboard, the batch
# window, the cleaned files in the output folder, the settings file; then a second start with a
# settings file edited to choose neither keep option, pasted text that keeps its line ends, and a
# very long line edited with the keyboard. When run as root it also prints the result through
# CUPS to a PDF queue and reads the PDF back.
# Usage: tests/e2e/run.sh BUILD_BIN_FOLDER
set -euo pipefail
bin=$(realpath "${1:-build/bin}")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "e2e: FAILED: $*" >&2; exit 1; }
step() { echo "e2e: $*"; }

# A user of our own: fresh home and settings, no system-wide settings, the default code page.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR=$work/runtime
unset TESSALINE_CODEPAGE QT_QPA_PLATFORM
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS" "$XDG_RUNTIME_DIR" "$work/out"
chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display itself and says which once it is ready (and -noreset keeps it
# from resetting when the program's last connection closes between two starts).
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 30 number <&"$displayfd" || fail "Xvfb did not start"
exec {displayfd}>&-
export DISPLAY=:$number

# Printing through a real queue, when we may set one up.
printing=no
if [[ $(id -u) -eq 0 ]]; then
  if command -v cupsd >/dev/null && [[ -f /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd ]]; then
    mkdir -p /run/cups
    pgrep -x cupsd >/dev/null || cupsd || true
    for _ in $(seq 50); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
    # pdftocairo keeps the fonts as fonts on the way through PostScript, so the PDF reads back.
    if lpadmin -p TessalinePDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd \
        -o pdftops-renderer-default=pdftocairo 2>/dev/null && lpadmin -d TessalinePDF; then
      printing=yes
    else
      step "printing skipped: the CUPS server did not take the PDF queue"
    fi
  else
    step "printing skipped: CUPS with printer-driver-cups-pdf is not installed"
  fi
else
  step "printing skipped: setting up a print queue needs root"
fi

"$bin/tessaline-samples" >/dev/null
# Every argument is a file to open, never one of Qt's own options: a file named -reverse (which
# Qt would take for right-to-left layout) opens in Text1.
printf 'opened by name\r\n' >"$work/-reverse"
(cd "$work" && exec "$bin/tessaline" -reverse) >"$work/tessaline.log" 2>&1 &
app=$!
pids+=($app)

# The newest visible window of the program with the given height, once it is there.
window_of_height() {
  local want=$1 id height
  for _ in $(seq 300); do
    for id in $(xdotool search --onlyvisible --name '^Tessaline$' 2>/dev/null); do
      height=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')
      [[ "$height" == "$want" ]] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Clicks at a point of a window, in its own pixels.
click() {
  local id=$1 x=$2 y=$3 X Y
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y)=')"
  xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
  sleep 0.3
}
# The clipboard's text, exactly (empty when it holds none).
clipboard_text() {
  local text
  text=$(xclip -o -selection clipboard 2>/dev/null; printf x)
  printf '%s' "${text%x}"
}
# Puts text on the clipboard, as another program would.
set_clipboard() {
  printf '%s' "$1" | xclip -i -selection clipboard
}
# Answers the message box that is open with a key; it is the only small window of the program.
answer() {
  local key=$1 id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^Tessaline$' 2>/dev/null); do
      local height
      height=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')
      if (( height < 300 )); then
        xdotool windowfocus --sync "$id" key "$key"
        sleep 0.3
        return 0
      fi
    done
    sleep 0.1
  done
  fail "no message box to answer"
}

form1=$(window_of_height 603) || fail "the single-text window did not come up"
step "single-text window is up"
click "$form1" 100 80    # into Text1
xdotool key --clearmodifiers ctrl+a ctrl+c
sleep 0.3
opened=$(xclip -o -selection clipboard; printf x)
[[ "${opened%x}" == $'opened by name\r\n' ]] ||
  fail "Text1 holds $(printf %q "${opened%x}"), not the file named on the command line"
step "the file named on the command line opened in Text1"
click "$form1" 400 245   # Load Sample/Example Data
click "$form1" 268 357   # Start Conversion
answer Return            # "Done."
click "$form1" 136 581   # Copy Results To Clipboard
answer Return
expected=$'Pokmon becomes Pokemon \r\nand land becomes Oland'
clipboard=$(xclip -o -selection clipboard; printf x)
[[ "${clipboard%x}" == "$expected" ]] || fail "clipboard holds $(printf %q "${clipboard%x}")"
step "the sample was converted and copied to the clipboard"

if [[ $printing == yes ]]; then
  rm -rf /root/PDF /var/spool/cups-pdf/ANONYMOUS
  click "$form1" 400 547  # Print Results
  pdf=""
  for _ in $(seq 300); do
    pdf=$(find /root/PDF /var/spool/cups-pdf -name '*.pdf' 2>/dev/null | head -1)
    [[ -n "$pdf" ]] && break
    sleep 0.1
  done
  [[ -n "$pdf" ]] || fail "no PDF came out of the print queue"
  sleep 1
  pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
  [[ "$pages" == 1 ]] || fail "the printed PDF has $pages pages"
  text=$(pdftotext "$pdf" -)
  [[ "$text" == *"Pokmon becomes Pokemon"* && "$text" == *"and land becomes Oland"* ]] ||
    fail "the printed PDF reads: $text"
  step "the result was printed: one page through CUPS, reading back as the result text"
fi

click "$form1" 268 21    # Remove Non-Ascii From Multiple Text Files >
form2=$(window_of_height 453) || fail "the batch window did not come up"
step "batch window is up"
click "$form2" 400 231   # Load Sample/Example Files
answer Escape            # no, do not open the sample folder
click "$form2" 224 357   # the output folder box
xdotool key ctrl+a
xdotool type --delay 5 "$work/out/"
click "$form2" 268 401   # Start Removing
answer Return            # "Done."

count=0
for sample in "$bin"/Samples/*; do
  name=${sample##*/}
  [[ -f "$work/out/$name" ]] || fail "$name was not cleaned into the output folder"
  "$bin/tessaline-cli" --keep ascii "$sample" | cmp -s - "$work/out/$name" || fail "$name differs"
  count=$((count + 1))
done
(( count >= 3 )) || fail "only $count samples"
step "$count sample files were cleaned into the output folder"

grep -qxF "Text1=$work/out/" "$XDG_CONFIG_HOME/Brindlecote.ini" || fail "the output folder is not in the settings"
step "the settings file holds the output folder"
kill -0 "$app" || fail "the program ended early: $(cat "$work/tessaline.log")"

# A second start, with a settings file edited by hand to choose neither keep option.
kill "$app"
wait "$app" 2>/dev/null || true
sed -i -e 's/^Option1=.*/Option1=False/' -e 's/^Option2=.*/Option2=False/' \
  "$XDG_CONFIG_HOME/Brindlecote.ini"
grep -qx 'Option1=False' "$XDG_CONFIG_HOME/Brindlecote.ini" ||
  printf 'Option1=False\nOption2=False\n' >>"$XDG_CONFIG_HOME/Brindlecote.ini"
"$bin/tessaline" >"$work/tessaline.log" 2>&1 &
app=$!
pids+=($app)
form1=$(window_of_height 603) || fail "the single-text window did not come up again: $(cat "$work/tessaline.log")"
step "started again with neither keep option stored"

pasted=$'caf\u00e9 one\nline two\rline three\r\nend'
set_clipboard "$pasted"
click "$form1" 268 120   # into the input box
xdotool key --clearmodifiers ctrl+v
sleep 0.3
click "$form1" 268 357   # Start Conversion
answer Return            # "Done."
click "$form1" 136 581   # Copy Results To Clipboard
answer Return
[[ -z "$(clipboard_text)" ]] || fail "with neither option the result holds $(printf %q "$(clipboard_text)")"
grep -qx 'Option1=False' "$XDG_CONFIG_HOME/Brindlecote.ini" || fail "the stored choice changed"
step "with neither option chosen, Start Conversion left the result empty"

click "$form1" 31 290    # Keep ASCII printable characters only
click "$form1" 268 357   # Start Conversion
answer Return
click "$form1" 136 581   # Copy Results To Clipboard
answer Return
expected=$'caf one\nline two\rline three\r\nend'
[[ "$(clipboard_text)" == "$expected" ]] || fail "pasted text came out as $(printf %q "$(clipboard_text)")"
grep -qx 'Option1=True' "$XDG_CONFIG_HOME/Brindlecote.ini" || fail "the chosen option was not stored"
step "pasted text kept its own line ends through the conversion"

# A line of 65,540 characters: the result box is given it whole and holds it in two pieces, the
# second starting at the last row on screen; Backspace at that row's start edits where they meet.
long=$(printf 'a%.0s' $(seq 65535))
set_clipboard "$long bbbb"
click "$form1" 136 245   # Clear Text
click "$form1" 268 120
xdotool key --clearmodifiers ctrl+v
sleep 0.5
click "$form1" 268 357   # Start Conversion
answer Return
click "$form1" 268 450   # into the result box
xdotool key --clearmodifiers ctrl+End
xdotool key --delay 50 Home BackSpace
xdotool key --clearmodifiers ctrl+a ctrl+c
for _ in $(seq 50); do
  copied=$(clipboard_text)
  [[ "$copied" != "$long bbbb" ]] && break
  sleep 0.1
done
# The last row holds "bbbb" alone (Backspace takes the blank) or some a's as well (it takes an a).
[[ "$copied" == "${long}bbbb" || "$copied" == "${long:1} bbbb" ]] ||
  fail "the long line came out as $(printf %s "$copied" | head -c 12)...$(printf %s "$copied" | tail -c 12) of ${#copied} characters"
step "Backspace in a very long line removed the character before it"
kill -0 "$app" || fail "the program ended early: $(cat "$work/tessaline.log")"
step "all checks passed"
