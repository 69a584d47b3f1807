proc fib {n} {
    if {$n <= 1} {
        return $n
    }
    return [expr {[fib [expr {$n - 1}]] + [fib [expr {$n - 2}]]}]
}

proc run {n} {
    return [fib $n]
}

puts "RESULT [run [lindex $argv 0]]"
