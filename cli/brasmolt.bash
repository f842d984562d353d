# bash completion for brasmolt: the commands, each command's options, the code pages of
# --codepage, and folders or files for the operands. `cmake --install` puts it where
# bash-completion looks for it (share/bash-completion/completions/brasmolt); source it by hand
# elsewhere.

_brasmolt_options() {
  case $1 in
    info) echo "--checksum-method" ;;
    add | import | rm) echo "--codepage" ;;
    new) echo "--exist-ok --codepage" ;;
    ls) echo "--json --codepage" ;;
    prune) echo "--yes --dry-run --codepage" ;;
    copy) echo "--yes --dry-run --skip-identical --m3u --number --check-space --verify --no-times
      --codepage" ;;
  esac
}

_brasmolt() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "info new add import ls rm prune copy --help --version" -- "$cur")
    return
  fi
  local command=${COMP_WORDS[1]} options
  options=$(_brasmolt_options "$command")
  [ -n "$options" ] || return

  # --codepage 1251, and --codepage=1251 (bash splits that word at the '=').
  if [ "$prev" = "=" ] && ((COMP_CWORD > 2)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [ "$cur" = "=" ]; then
    cur=""
  fi
  if [ "$prev" = "--codepage" ]; then
    mapfile -t COMPREPLY < <(compgen -W "1250 1251 1252 1253 1254 1255 1256 1257 1258 utf-8" -- "$cur")
    return
  fi

  # Which operand is this: options (and the value of --codepage) do not count, `--` ends them.
  local i word operand=0 ended=0
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((ended)) || [[ $word != -* ]] || [ "$word" = "-" ]; then
      [ "$word" = "=" ] || [ "${COMP_WORDS[i - 1]}" = "=" ] || operand=$((operand + 1))
    elif [ "$word" = "--" ]; then
      ended=1
    elif [ "$word" = "--codepage" ] && [ "${COMP_WORDS[i + 1]}" != "=" ]; then
      i=$((i + 1))
    fi
  done
  if ((!ended)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
    return
  fi

  # The compilation folder first (new, add, import, ls, rm, prune); songs, lists and play lists
  # are files; rm's second operand is a section name, which has no completion.
  compopt -o filenames 2>/dev/null
  case $command in
    new | ls | prune | add | import | rm)
      if ((operand == 0)); then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      elif [ "$command" != rm ]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      fi
      ;;
    info | copy) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
  esac
}

complete -F _brasmolt brasmolt brasmolt.exe
