#!/usr/bin/env bash
# The bash completion of marklean-cli, driven as bash drives it: options,
# and for FILE arguments folders plus the files of the extension list.
# Usage: completion_test.sh COMPLETION-FILE MARKLEAN-CLI
# Skips (77) without the bash-completion package.
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
if [ ! -r /usr/share/bash-completion/bash_completion ]; then
  echo "bash-completion is not installed" >&2
  exit 77
fi
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir site dist
touch page.html PAGE.HTM old.shtml style.css logo.png notes.md script.php

failures=0

# Completes LINE (the cursor at its end) and prints the candidates sorted,
# one per line. Bash splits words at "=", and so does this.
complete_line() {
  local line=$1
  local spaced=${line//=/ = }
  read -r -a COMP_WORDS <<<"$spaced"
  [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
  [[ $line == *= ]] && unset 'COMP_WORDS[-1]'
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _marklean_cli marklean-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | sed '/^$/d'
}

check() {
  local line=$1 expected=$2 got
  got=$(complete_line "$line" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$line'"
    echo "  expected: $expected"
    echo "  got:      $got"
    failures=$((failures + 1))
  fi
}

#     command line                                expected candidates
check 'marklean-cli --st'                          '--stats'
check 'marklean-cli --no-sp'                       '--no-spaces'
check 'marklean-cli --in'                          '--in-place --inv-commas'
check 'marklean-cli '                              'PAGE.HTM dist old.shtml page.html script.php site style.css'
check 'marklean-cli -i p'                          'page.html'
check 'marklean-cli -r --ext php,CSS -i '          'dist script.php site style.css'
check 'marklean-cli -r --ext=*.png -i '            'dist logo.png site'
check 'marklean-cli -r --ext .md; -i '             'dist notes.md site'
check 'marklean-cli -o '                           'PAGE.HTM dist logo.png notes.md old.shtml page.html script.php site style.css'
check 'marklean-cli --output='                     'PAGE.HTM dist logo.png notes.md old.shtml page.html script.php site style.css'
check 'marklean-cli -r --out-dir '                 'dist site'
check 'marklean-cli -r --out-dir=d'                'dist'
check 'marklean-cli --backup .o'                   '.orig'
check 'marklean-cli -r --ext '                     ''
check 'marklean-cli -- -'                          ''

# Every option the program lists is offered, and nothing else.
listed=$("$cli" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u | tr '\n' ' ' |
  sed 's/ $//')
offered=$(complete_line 'marklean-cli -' | tr '\n' ' ' | sed 's/ $//')
if [ "$listed" != "$offered" ]; then
  echo "FAIL: the options of --help and of the completion differ"
  echo "  --help:     $listed"
  echo "  completion: $offered"
  failures=$((failures + 1))
fi

# Every file that -r takes by default is completed: the program itself says
# which, from a folder of one file for each of many extensions.
candidates="htm html xhtml shtm shtml asp aspx jsp cfm cfml dbm css php php3 php4 pht phtml asa js vb
  vbs bas cgi pl txt sql vtm vtml wml tpl md png jpg gif pdf xml json svg c h py sh rb doc odt"
mkdir kinds
for ext in $candidates; do echo '<p>x</p>' >"kinds/x.$ext"; done
taken=$("$cli" -r -n -i --stats kinds 2>&1 >/dev/null | sed -n 's|^kinds/x\.\([^:]*\):.*|\1|p' | sort)
[ -n "$taken" ] || { echo "FAIL: marklean-cli -r took no file of kinds/"; failures=$((failures + 1)); }
for ext in $taken; do
  touch "y.$ext"
  got=$(complete_line "marklean-cli y.")
  if [ "$got" != "y.$ext" ]; then
    echo "FAIL: -r takes .$ext files, but the completion does not offer y.$ext (got '$got')"
    failures=$((failures + 1))
  fi
  rm -f "y.$ext"
done

[ "$failures" -eq 0 ] && echo "completion: all cases pass"
exit $((failures > 0))
