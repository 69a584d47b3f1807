proc run {n} {
    set total 0
    set i 0
    while {$i < $n} {
        set row ""
        set j 0
        while {$j < 100} {
            set row [string cat $row $j ","]
            incr j
        }
        incr total [string length $row]
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
