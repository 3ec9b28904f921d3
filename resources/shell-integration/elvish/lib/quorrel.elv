# Quorrel shell integration for elvish: prompt marks (OSC 133) and
# working-directory reports (OSC 7). Load with `use quorrel`.

use platform

set edit:before-readline = [$@edit:before-readline {
    print "\e]7;file://"(platform:hostname)$pwd"\a"
    print "\e]133;A\a"
}]
set edit:after-readline = [$@edit:after-readline {|line|
    print "\e]133;C\a"
}]
