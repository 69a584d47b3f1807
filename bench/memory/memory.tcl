proc run {n} {
    set queue {}
    set i 0
    while {$i < 10} {
        lappend queue $i
        incr i
    }

    set count 0
    while {$count < $n} {
        lappend queue $count
        set queue [lreplace $queue 0 0]
        incr count
    }

    set total 0
    foreach element $queue {
        incr total $element
    }
    return [expr {$count + $total}]
}

puts "RESULT [run [lindex $argv 0]]"
