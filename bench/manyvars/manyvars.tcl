# The same definitions tova reads at its prompt, one per line, as one script.
set n [lindex $argv 0]
set script ""
for {set i 0} {$i < $n} {incr i} {
    append script "set v$i $i\n"
}
eval $script

eval "set last \$v[expr {$n - 1}]"
puts "RESULT [expr {$v0 + $v1 + $last}]"
