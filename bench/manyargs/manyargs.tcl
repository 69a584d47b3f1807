proc named {a b c d e f g h} {
    return [expr {$a + $b + $c + $d + $e + $f + $g + $h}]
}

proc positional {args} {
    return [expr {[lindex $args 0] + [lindex $args 1] + [lindex $args 2] + [lindex $args 3]
                  + [lindex $args 4] + [lindex $args 5] + [lindex $args 6] + [lindex $args 7]}]
}

proc run {n} {
    set total 0
    set i 0
    while {$i < $n} {
        incr total [named $i 1 2 3 4 5 6 7]
        incr total [positional $i 1 2 3 4 5 6 7]
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
