proc run {n} {
    set s [string repeat "abcd" [expr {$n / 4}]]
    set count 0
    foreach element [split $s ""] {
        if {$element eq "a"} {
            incr count
        }
    }
    return [expr {$count * 10 + [string length $s]}]
}

puts "RESULT [run [lindex $argv 0]]"
