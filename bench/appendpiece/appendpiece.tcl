proc run {n} {
    set s ""
    set i 0
    while {$i < $n} {
        set piece [string cat $i ","]
        set s [string cat $s $piece]
        incr i
    }
    return [string length $s]
}

puts "RESULT [run [lindex $argv 0]]"
