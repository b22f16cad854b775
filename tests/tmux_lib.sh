# What the terminal tests share (sourced): waiting for what a program in a
# tmux pane shows or does, never for a fixed time. Every wait polls and gives
# up after VX_TMUX_WAIT seconds (60 unless set): long enough for a machine of
# two cores under load, short enough that a hung program fails the test.
VX_TMUX_WAIT=${VX_TMUX_WAIT:-60}

# Runs the command until it succeeds; fails once the time limit is past.
vx_until() {
  local limit=$(($(date +%s) + VX_TMUX_WAIT))
  until "$@"; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.05
  done
}

# The processes on the terminal of a pane (socket, target).
vx_pane_pids() {
  local tty
  tty=$(tmux -L "$1" display-message -p -t "$2" '#{pane_tty}' 2>/dev/null) || return 0
  ps -t "${tty#/dev/}" -o pid= 2>/dev/null || true
}

# One line per process on the pane's terminal: its id and the characters it
# has read so far. A key has been taken when this has changed.
vx_pane_reads() {
  local pid
  for pid in $(vx_pane_pids "$1" "$2"); do
    echo "$pid $(sed -n 's/^rchar: //p' "/proc/$pid/io" 2>/dev/null)"
  done
}

# True when nothing on the pane's terminal is running and one of its
# processes waits for input: read(2) of the terminal, or poll(2) (not a bare
# look with no wait), ppoll(2), select(2) or pselect6(2). A program that
# sleeps for a tone, writes, or waits for a child is not waiting for a key.
vx_pane_waits() {
  local pid state call waiting=1
  for pid in $(vx_pane_pids "$1" "$2"); do
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)
    case "$state" in R | D) return 1 ;; esac
    read -r -a call <"/proc/$pid/syscall" 2>/dev/null || continue
    case "${call[0]}" in
      0) [ "${call[1]}" = 0x0 ] && waiting=0 ;;
      7) [ "${call[3]}" != 0x0 ] && waiting=0 ;;
      23 | 270 | 271) waiting=0 ;;
    esac
  done
  return $waiting
}

vx_keys_taken() { [ "$(vx_pane_reads "$1" "$2")" != "$3" ] && vx_pane_waits "$1" "$2"; }

# Sends keys (tmux send-keys arguments) to a pane, then waits until the
# program there has read them and waits for the next: a key is never typed
# ahead of the question it answers.
vx_send_keys() {  # socket target keys...
  local sock=$1 target=$2 before
  shift 2
  before=$(vx_pane_reads "$sock" "$target")
  tmux -L "$sock" send-keys -t "$target" "$@"
  vx_until vx_keys_taken "$sock" "$target" "$before" || return 1
  # A lone Esc is told from the start of a key's sequence by the quiet after
  # it (150 ms in the key decoder): the next key must not come sooner.
  case " $* " in *" Escape "* | *" Esc "*) sleep 0.3 ;; esac
}

# A session of its own on the test's tmux server: a shell (bash without its
# start files) in a folder, on a terminal of 80x25 with no status line,
# waited for until it shows its prompt. Settings for the shell's environment
# may follow (PS1='$ ').
vx_tmux_shell() {  # session, folder, settings...
  local session=$1 dir=$2
  shift 2
  tmux -L "$sock" -f /dev/null new-session -d -s "$session" -x 80 -y 25 -c "$dir" \
    "env TERM=xterm-256color $* bash --norc --noprofile"
  tmux -L "$sock" set-option -t "$session" status off >/dev/null
  tmux -L "$sock" resize-window -t "$session" -x 80 -y 25 2>/dev/null || true
  vx_until vx_shell_ready "$session" || fail "the shell of $session never showed its prompt"
}
vx_shell_ready() { tmux -L "$sock" capture-pane -p -t "$1" | grep -q '[$#] *$'; }

# Waits until a pane shows a text (a fixed string).
vx_pane_shows() { tmux -L "$1" capture-pane -p -t "$2" | grep -qF -- "$3"; }
vx_wait_for_text() { vx_until vx_pane_shows "$@"; }

# Waits until a file exists and is not empty.
vx_file_filled() { [ -s "$1" ]; }
vx_wait_for_file() { vx_until vx_file_filled "$1"; }

# Skips the test (exit status 77) unless every tool named is installed.
vx_need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# The work folder of a test ($work), which also holds the tmux server's
# socket ($sock, the name given and the process id): a killed server leaves
# its socket file behind, and both go when the test ends. `fail` says why
# and shows the panes in vx_panes (those given here, until a test sets
# others).
vx_tmux_work() {  # name pane...
  work=$(mktemp -d)
  sock="$1$$"
  shift
  vx_panes=("$@")
  export TMUX_TMPDIR="$work"
  trap vx_tmux_cleanup EXIT
}
vx_tmux_cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
fail() {
  echo "FAIL: $*"
  local pane
  for pane in "${vx_panes[@]}"; do
    echo "---- pane $pane ----"
    tmux -L "$sock" capture-pane -p -t "$pane" 2>/dev/null || true
  done
  exit 1
}
