# The same dictionary as the TOVA library: two parallel lists, keys and
# values, searched from the front.

proc where {items value} {
    set pos [lsearch -exact $items $value]
    if {$pos < 0} {
        return [llength $items]
    }
    return $pos
}

proc dictnew {} {
    return [list {} {}]
}

proc insertdict {target key value} {
    set keys [lindex $target 0]
    set values [lindex $target 1]
    set temp [where $keys $key]
    if {$temp != [llength $keys]} {
        set keys [lreplace $keys $temp $temp]
        set values [lreplace $values $temp $temp]
    }
    lappend keys $key
    lappend values $value
    return [list $keys $values]
}

proc getdict {target key} {
    set keys [lindex $target 0]
    set values [lindex $target 1]
    set temp [where $keys $key]
    return [lindex $values $temp]
}

proc run {n} {
    set d [dictnew]
    set i 0
    while {$i < $n} {
        set d [insertdict $d "key$i" [expr {$i * 2}]]
        incr i
    }

    set total 0
    set i 0
    while {$i < $n} {
        incr total [getdict $d "key$i"]
        incr i
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
