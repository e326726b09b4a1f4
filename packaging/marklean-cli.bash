# bash completion for marklean-cli                         -*- shell-script -*-
#
# Options after "-"; for the FILE arguments, folders and the files whose
# extension is in the list that -r would take: the one given with --ext on
# the same line, otherwise the default list.

# The default list of -r, and the other extensions of web pages.
_marklean_cli_extensions='htm html shtm shtml asp cfm cfml dbm css php php3 pht phtml asa js vb vbs bas cgi pl txt sql vtm vtml wml xhtml'

_marklean_cli_options='--output --in-place --backup --recursive --out-dir --ext --dry-run --stats
--jobs --help --version
--simple-tags --no-simple-tags --center --no-center --inv-commas --no-inv-commas
--spaces --no-spaces --returns --no-returns --all-returns --no-all-returns
--webbots --no-webbots --blockquote-to-ul --no-blockquote-to-ul
--collapse-text --no-collapse-text --comments --no-comments --void-slash --no-void-slash --references --no-references --end-tags --no-end-tags --thorough
-o -i -r -n -j'

_marklean_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -o | --output)
            _filedir
            return
            ;;
        --out-dir)
            _filedir -d
            return
            ;;
        --backup)
            mapfile -t COMPREPLY < <(compgen -W '.orig .bak' -- "$cur")
            return
            ;;
        --ext)
            return
            ;;
        -j | --jobs)
            mapfile -t COMPREPLY < <(compgen -W "$(seq 1 "$(_ncpus)")" -- "$cur")
            return
            ;;
    esac
    $split && return

    local i
    for ((i = 1; i < cword; i++)); do
        # After "--" every word is a FILE.
        [[ ${words[i]} == -- ]] && break
    done
    if ((i == cword)) && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_marklean_cli_options" -- "$cur")
        return
    fi

    # The extension list the command line gives ("htm,HTML;.php;*.js"), if any.
    local list=$_marklean_cli_extensions
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --) break ;;
            --ext=*) list=${words[i]#--ext=} ;;
            --ext) ((i + 1 < cword)) && list=${words[i + 1]} ;;
        esac
    done
    local item items pattern=""
    read -r -a items <<<"${list//[,;]/ }"
    for item in "${items[@]}"; do
        item=${item#\*}
        item=${item#.}
        # Anything else could act as a pattern of its own.
        [[ $item && $item != *[!A-Za-z0-9_+~-]* ]] || continue
        pattern+=${pattern:+|}${item,,}
    done
    _filedir "$pattern"
} &&
    complete -F _marklean_cli marklean-cli

# ex: filetype=sh
