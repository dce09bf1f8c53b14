# bash completion for ostravelpin-cli: commands, their options, and files where options take one.

_ostravelpin_cli() {
    local cur prev words cword
    _init_completion || return

    local commands="compose at reply send script simulate history"
    local common="--config --verbose --help"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --version --help" -- "$cur"))
        return
    fi

    # history takes no files: its --json is a switch, "show" is followed by a number.
    if [[ ${words[1]} == history && $prev != --config ]]; then
        case $prev in
            --date | --grep | show) return ;;
        esac
        COMPREPLY=($(compgen -W "show --date --grep --json $common" -- "$cur"))
        return
    fi

    case $prev in
        --config | --state | --save-state | --junit | --json | --cert | --key | --pad | --scenario | --record | --check)
            _filedir
            return
            ;;
        --root)
            COMPREPLY=($(compgen -W "Transaction Admin" -- "$cur"))
            return
            ;;
        --http | --https | --now | --timeout | --case | --rows | --set | --shard)
            return
            ;;
        --fault | --http-fault | --https-fault | --pad-fault)
            COMPREPLY=($(compgen -W "no-answer close-before-reply close-mid-body wrong-length negative-length overflow-length error-status huge-body many-headers garbage drip tls-alert tls-close-notify silence no-cr flood hang-up" -- "$cur"))
            return
            ;;
    esac

    local options
    case ${words[1]} in
        compose) options="--state --root" ;;
        at) options="--state --now" ;;
        reply) options="--state" ;;
        send) options="--state --save-state --no" ;;
        script) options="--state --set --junit --json --case --rows --shard --bail --timeout" ;;
        simulate) options="--http --https --cert --key --pad --scenario --record --check --fault --http-fault --https-fault --pad-fault" ;;
        *) return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
    elif [[ ${words[1]} == script || ${words[1]} == reply ]]; then
        _filedir
    fi
}
complete -F _ostravelpin_cli ostravelpin-cli
