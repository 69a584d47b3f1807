proc run {n} {
    set s [string repeat "x" $n]
    set i 0
    while {$i < [string length $s]} {
        incr i
    }
    return $i
}

puts "RESULT [run [lindex $argv 0]]"
