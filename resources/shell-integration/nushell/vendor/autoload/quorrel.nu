# Quorrel shell integration for nushell: working-directory reports (OSC 7).
# Loaded by the terminal with `use quorrel *`.

export-env {
    $env.config = ($env.config | upsert hooks.env_change.PWD { |config|
        let hooks = ($config | get -i hooks.env_change.PWD | default [])
        $hooks | append {|before, after| print -n $"\e]7;file://(sys host | get hostname)($after)\a" }
    })
}
