proc pair {a b} {
    return [expr {$a * 2 + $b}]
}

proc run {n} {
    set total 0
    set i 0
    while {$i < $n} {
        incr total [pair $i 3]
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
