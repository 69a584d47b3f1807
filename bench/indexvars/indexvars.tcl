# 800 variables defined first, one per line of a script, as tova reads them at its prompt.
set script ""
for {set i 0} {$i < 800} {incr i} {
    append script "set w$i $i\n"
}
eval $script

proc run {n} {
    global w0 w799
    set items {}
    set i 0
    while {$i < $n} {
        lappend items $i
        incr i
    }

    set total 0
    set i 0
    while {$i < $n} {
        set item [lindex $items $i]
        incr total $item
        incr i
    }
    return [expr {$total + $w0 + $w799}]
}

puts "RESULT [run [lindex $argv 0]]"
