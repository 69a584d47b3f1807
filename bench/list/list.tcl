proc where {items value} {
    set pos [lsearch -exact -integer $items $value]
    if {$pos < 0} {
        return [llength $items]
    }
    return $pos
}

proc run {n} {
    set items {}
    set i 0
    while {$i < $n} {
        lappend items [expr {$i * 2}]
        incr i
    }

    set searches [expr {$n / 10 + $n / 100}]
    set total 0
    set j 0
    while {$j < $searches} {
        set pos [where $items [expr {$j * 20}]]
        incr total $pos
        incr j
    }
    return [expr {$total * 100000 + [llength $items]}]
}

puts "RESULT [run [lindex $argv 0]]"
