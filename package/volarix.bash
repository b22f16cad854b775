# bash completion for volarix                                -*- shell-script -*-
# Installed as share/bash-completion/completions/volarix.

_volarix() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null 2>&1; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="add export find printout setup scan dupes stats import describe"
  if [ "$cword" -eq 1 ]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]} options=""
  case "$command" in
    add) options="--name --update --force --catalogue --catalog -h --help --version" ;;
    export) options="-f --format -o --output --bom --catalogue --catalog --collection --disk -h --help --version" ;;
    find) options="--category --description --any --json --catalogue --catalog --collection --regex --disk --size --date --image -f --format -h --help --version" ;;
    scan) options="--collection --prune --jobs -h --help --version" ;;
    dupes) options="--collection --format -h --help --version" ;;
    stats|import) options="--collection -h --help --version" ;;
    describe) options="--category --description --collection -h --help --version" ;;
    printout) options="-o --output --text --printer --cpi --lpi -h --help --version" ;;
    setup) options="-h --help --version" ;;
    *) return ;;
  esac

  case "$prev" in
    -f|--format)
      case "$command" in
        export) COMPREPLY=($(compgen -W "csv jsonl html vx7" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "jsonl csv" -- "$cur")) ;;
      esac
      return ;;
    --collection) COMPREPLY=($(compgen -f -X '!*.db' -- "$cur") $(compgen -d -- "$cur")); return ;;
    --printer) COMPREPLY=($(compgen -W "epson ids okidata" -- "$cur")); return ;;
    --cpi) COMPREPLY=($(compgen -W "10 12 15" -- "$cur")); return ;;
    --lpi) COMPREPLY=($(compgen -W "6 8" -- "$cur")); return ;;
    --name) return ;;
    --catalogue|--catalog)
      COMPREPLY=($(compgen -f -X '!*.[Dd][Tt][Aa]' -- "$cur") $(compgen -d -- "$cur"))
      return ;;
    -o|--output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # Images, folders of images, printer files, catalogues: any file.
  case "$command" in
    setup|dupes|stats) ;;
    *) COMPREPLY=($(compgen -f -- "$cur")) ;;
  esac
}
complete -o filenames -F _volarix volarix
