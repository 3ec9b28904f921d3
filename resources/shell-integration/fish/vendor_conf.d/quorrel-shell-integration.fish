# Quorrel shell integration for fish: prompt marks (OSC 133), working-directory
# reports (OSC 7) and the window title. Found through XDG_DATA_DIRS.

status is-interactive; or exit 0
set -e QUORREL_SHELL_INTEGRATION_XDG_DIR

function __quorrel_prompt --on-event fish_prompt
    if set -q __quorrel_running
        printf '\e]133;D;%s\a' $__quorrel_status
        set -e __quorrel_running
    end
    printf '\e]7;file://%s%s\a' (hostname) $PWD
    printf '\e]133;A\a'
end

function __quorrel_preexec --on-event fish_preexec
    set -g __quorrel_running 1
    printf '\e]133;C\a'
end

function __quorrel_postexec --on-event fish_postexec
    set -g __quorrel_status $status
end
