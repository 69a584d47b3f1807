proc run {n} {
    set x "x"
    set s ""
    set i 0
    while {$i < $n} {
        set s [string cat $s $x]
        incr i
    }
    return [string length $s]
}

puts "RESULT [run [lindex $argv 0]]"
