proc run {n} {
    set items {}
    set i 0
    while {$i < $n} {
        lappend items $i
        incr i
    }

    set total 0
    set i 0
    while {$i < $n} {
        set first [lindex $items 0]
        incr total $first
        set items [lreplace $items 0 0]
        incr i
    }
    return [expr {$total + [llength $items]}]
}

puts "RESULT [run [lindex $argv 0]]"
