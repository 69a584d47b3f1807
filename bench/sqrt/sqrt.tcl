# The math module's abs and sqrt, step for step: Newton's iteration from x.
proc abs_ {x} {
    if {$x < 0} {
        return [expr {$x - ($x * 2)}]
    }
    return $x
}

proc sqrt_ {x} {
    set x [expr {double($x)}]
    if {$x < 2} {
        return $x
    }
    set y $x
    set z [expr {($y + ($x / $y)) / 2}]
    while {[abs_ [expr {$y - $z}]] >= 0.0000000001} {
        set y $z
        set z [expr {($y + ($x / $y)) / 2}]
    }
    return $z
}

proc run {n} {
    set i 1
    set total 0
    while {$i <= $n} {
        set r [sqrt_ $i]
        incr total [expr {int(($r * 1000) + 0.5)}]
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
