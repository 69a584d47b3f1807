proc run {n} {
    set n [expr {int("$n")}]
    set i 0
    set total 0
    while {$i < $n} {
        incr total [expr {($i * 3) / 2}]
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
