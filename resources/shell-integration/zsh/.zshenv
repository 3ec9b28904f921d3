# Quorrel shell integration for zsh. The terminal points ZDOTDIR here; this
# puts the user's ZDOTDIR back, loads their .zshenv, and adds prompt marks
# (OSC 133), working-directory reports (OSC 7) and the window title.

if [[ -n "${QUORREL_ZSH_ZDOTDIR+set}" ]]; then
    ZDOTDIR="$QUORREL_ZSH_ZDOTDIR"
    unset QUORREL_ZSH_ZDOTDIR
else
    unset ZDOTDIR
fi

{
    [[ -r "${ZDOTDIR:-$HOME}/.zshenv" ]] && builtin source "${ZDOTDIR:-$HOME}/.zshenv"
} always {
    if [[ -o interactive ]]; then
        autoload -Uz add-zsh-hook
        __quorrel_precmd() {
            local ret=$?
            [[ -n "$__quorrel_running" ]] && builtin print -n "\e]133;D;$ret\a"
            __quorrel_running=
            builtin print -n "\e]7;file://$HOST$PWD\a"
            [[ ",$QUORREL_SHELL_FEATURES," == *,title,* ]] && builtin print -Pn "\e]2;%~\a"
            builtin print -n "\e]133;A\a"
        }
        __quorrel_preexec() {
            __quorrel_running=1
            [[ ",$QUORREL_SHELL_FEATURES," == *,title,* ]] && builtin print -n "\e]2;${1//[[:cntrl:]]}\a"
            builtin print -n "\e]133;C\a"
        }
        add-zsh-hook precmd __quorrel_precmd
        add-zsh-hook preexec __quorrel_preexec
    fi
}
