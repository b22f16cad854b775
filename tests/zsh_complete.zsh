# Types a line and Tab Tab into an interactive zsh on a pseudo-terminal
# (zpty) whose completion functions are in FPATH_DIR, and prints what the
# terminal shows.      zsh -f tests/zsh_complete.zsh FPATH_DIR WORK_DIR 'LINE'
zmodload zsh/zpty
zpty -b z zsh -f -i
zpty -w z "PS1='>'; fpath=(${(q)1} \$fpath); autoload -U compinit; compinit -u -d ${(q)2}/zcompdump; LISTMAX=0"
sleep 1
zpty -w -n z "$3"$'\t\t'
sleep 2
out=
while zpty -r -t z chunk; do out+=$chunk; done
print -r -- "$out"
zpty -d z
