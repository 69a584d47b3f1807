proc run {n} {
    set total 0
    set i 0
    while {$i < $n} {
        eval [string cat "set v " $i]
        incr total $v
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
