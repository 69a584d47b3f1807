# Insertion sort of numeric strings; expr's < compares them as numbers.
proc insertionsort {itemsName} {
    upvar 1 $itemsName items
    set count [llength $items]
    set i 1
    while {$i < $count} {
        set key [lindex $items $i]
        set j [expr {$i - 1}]
        set moving 1
        while {$moving} {
            set moving 0
            set left [lindex $items $j]
            if {$key < $left} {
                lset items [expr {$j + 1}] $left
                incr j -1
                set moving [expr {$j >= 0}]
            }
        }
        lset items [expr {$j + 1}] $key
        incr i
    }
}

proc run {n} {
    set items {}
    set seed 1
    set i 0
    while {$i < $n} {
        set seed [expr {$seed * 75 + 74}]
        incr seed [expr {-($seed / 65537) * 65537}]
        lappend items [format %d $seed]
        incr i
    }
    insertionsort items
    set total 0
    set i 0
    foreach element $items {
        incr total [expr {$element * ($i + 1)}]
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
