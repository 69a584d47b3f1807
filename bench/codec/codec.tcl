# The list text of TOVA: "(" elements separated by one space ")", strings in
# double quotes with nothing escaped, numbers as they are written. This
# benchmark writes flat lists of strings and integers only, kept in a Tcl
# list as {string text} or {number 7} pairs.

proc encodelist {items} {
    set parts {}
    foreach item $items {
        lassign $item kind content
        if {$kind eq "string"} {
            lappend parts "\"$content\""
        } else {
            lappend parts $content
        }
    }
    return "([join $parts " "])"
}

proc decodelist {text} {
    set inner [string range $text 1 end-1]
    set items {}
    set pos 0
    set length [string length $inner]
    while {$pos < $length} {
        if {[string index $inner $pos] eq "\""} {
            set close [string first "\"" $inner [expr {$pos + 1}]]
            lappend items [list string [string range $inner [expr {$pos + 1}] [expr {$close - 1}]]]
            set pos [expr {$close + 1}]
        } else {
            set close [string first " " $inner $pos]
            if {$close < 0} {
                set close $length
            }
            lappend items [list number [string range $inner $pos [expr {$close - 1}]]]
            set pos $close
        }
        incr pos
    }
    return $items
}

proc run {n} {
    set line "The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFGH"
    set text [string repeat $line [expr {$n / 64}]]
    set total 0
    set round 0
    while {$round < 3} {
        set coded [binary encode base64 $text]
        set box [list [list string $text] [list string $coded] [list number $round]]
        set packed [encodelist $box]
        set unpacked [decodelist $packed]
        set plain [lindex $unpacked 0 1]
        set coded2 [lindex $unpacked 1 1]
        set number [lindex $unpacked 2 1]
        set back [binary decode base64 $coded2]
        if {$back eq $text && $plain eq $text} {
            incr total
        }
        incr total [expr {[string length $packed] + $number}]
        incr round
    }
    return $total
}

puts "RESULT [run [lindex $argv 0]]"
