proc depth {n} {
    if {$n == 0} {
        return 0
    }
    return [expr {[depth [expr {$n - 1}]] + 1}]
}

set n [lindex $argv 0]
interp recursionlimit {} [expr {$n + 100}]
puts "RESULT [depth $n]"
