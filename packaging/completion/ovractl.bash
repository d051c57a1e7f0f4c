# bash completion for ovractl: options, commands, and the member paths of the
# type library (Display.Co<TAB> gives Display.Color and Display.Configuration),
# which `ovractl __complete WORD` lists without starting the server.

_ovractl() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  local options="--json --timeout --help --version"
  local commands="members displays status shutdown notify"

  if [[ $prev == --timeout ]]; then
    return 0
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return 0
  fi

  # The first word after the options decides what follows.
  local i first="" first_index=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --timeout) ((i++)) ;;
      -*) ;;
      *) first=${COMP_WORDS[i]}; first_index=$i; break ;;
    esac
  done

  case $first in
    notify)
      ((COMP_CWORD == first_index + 1)) &&
        COMPREPLY=($(compgen -W "device-change display-change" -- "$cur"))
      return 0 ;;
    displays|status|shutdown)
      return 0 ;;
  esac

  # Member names match without regard to case, and so do the commands here.
  local paths command matching=()
  paths=$("${COMP_WORDS[0]}" __complete "$cur" 2>/dev/null)
  if [[ -z $first ]]; then
    for command in $commands; do
      [[ ${command,,} == "${cur,,}"* ]] && matching+=("$command")
    done
  fi
  COMPREPLY=("${matching[@]}" $paths)
  # A path goes on with a dot: no space after it.
  [[ -n $paths ]] && compopt -o nospace 2>/dev/null
  return 0
}
complete -F _ovractl ovractl
