proc named {a} {
    return [expr {$a + 1}]
}

proc positional {args} {
    return [expr {[lindex $args 0] + 1}]
}

proc run {n} {
    set total 0
    set i 0
    while {$i < $n} {
        incr total [named $i]
        incr total [positional $i]
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
