# Quorrel shell integration for bash. The terminal starts bash in POSIX mode
# with ENV pointing here, so this runs first; it then restores normal mode,
# loads the user's own startup files as bash would have, and adds prompt
# marks (OSC 133), working-directory reports (OSC 7) and the window title.

# Only once, and only in interactive bash.
if [[ -n "$QUORREL_BASH_INJECT" && -n "$BASH_VERSION" ]]; then
    builtin declare __quorrel_inject="$QUORREL_BASH_INJECT"
    builtin unset QUORREL_BASH_INJECT ENV
    builtin set +o posix

    if [[ -n "$QUORREL_BASH_ENV" ]]; then
        builtin export ENV="$QUORREL_BASH_ENV"
        builtin unset QUORREL_BASH_ENV
    fi
    if [[ -n "$QUORREL_BASH_UNEXPORT_HISTFILE" ]]; then
        builtin export -n HISTFILE
        builtin unset QUORREL_BASH_UNEXPORT_HISTFILE
    fi

    # The startup files bash would have read without --posix.
    if builtin shopt -q login_shell; then
        if [[ "$__quorrel_inject" != *--noprofile* ]]; then
            for __quorrel_rc in /etc/profile ~/.bash_profile ~/.bash_login ~/.profile; do
                if [[ -r "$__quorrel_rc" ]]; then
                    builtin source "$__quorrel_rc"
                    [[ "$__quorrel_rc" == /etc/profile ]] || break
                fi
            done
        fi
    elif [[ "$__quorrel_inject" != *--norc* ]]; then
        if [[ -n "$QUORREL_BASH_RCFILE" ]]; then
            [[ -r "$QUORREL_BASH_RCFILE" ]] && builtin source "$QUORREL_BASH_RCFILE"
        else
            [[ -r /etc/bash.bashrc ]] && builtin source /etc/bash.bashrc
            [[ -r ~/.bashrc ]] && builtin source ~/.bashrc
        fi
    fi
    builtin unset QUORREL_BASH_RCFILE __quorrel_rc __quorrel_inject
fi

if [[ "$-" == *i* && -z "$__quorrel_integrated" ]]; then
    __quorrel_integrated=1

    __quorrel_feature() { [[ ",$QUORREL_SHELL_FEATURES," == *",$1"[,:]* ]]; }

    __quorrel_precmd() {
        local status=$?
        if [[ -n "$__quorrel_running" ]]; then
            builtin printf '\e]133;D;%s\a' "$status"
            __quorrel_running=
        fi
        builtin printf '\e]7;file://%s%s\a' "$HOSTNAME" "$PWD"
        if __quorrel_feature title; then
            builtin printf '\e]2;%s\a' "${PWD/#$HOME/\~}"
        fi
        builtin printf '\e]133;A\a'
        return $status
    }

    __quorrel_preexec() {
        [[ -n "$COMP_LINE" || -n "$__quorrel_running" ]] && return
        [[ "$BASH_COMMAND" == __quorrel_precmd* ]] && return
        __quorrel_running=1
        if __quorrel_feature title; then
            builtin printf '\e]2;%s\a' "$BASH_COMMAND"
        fi
        builtin printf '\e]133;C\a'
    }

    if __quorrel_feature cursor; then
        if [[ "$QUORREL_SHELL_FEATURES" == *cursor:steady* ]]; then
            builtin printf '\e[2 q'
        else
            builtin printf '\e[1 q'
        fi
    fi

    PS1="$PS1"'\[\e]133;B\a\]'
    PROMPT_COMMAND="__quorrel_precmd${PROMPT_COMMAND:+; $PROMPT_COMMAND}"
    builtin trap '__quorrel_preexec' DEBUG
fi
