proc makerow {r cols} {
    set row {}
    set c 0
    while {$c < $cols} {
        lappend row [expr {$r * $cols + $c}]
        incr c
    }
    return $row
}

proc makematrix {rowsWanted cols} {
    set rows {}
    set r 0
    while {$r < $rowsWanted} {
        lappend rows [makerow $r $cols]
        incr r
    }
    return $rows
}

proc sumrow {row} {
    set s 0
    foreach element $row {
        incr s $element
    }
    return $s
}

proc summatrix {m} {
    set total 0
    foreach element $m {
        incr total [sumrow $element]
    }
    return $total
}

proc run {n} {
    set m [makematrix $n 20]
    return [expr {[summatrix $m] * 1000 + [llength $m]}]
}

puts "RESULT [run [lindex $argv 0]]"
