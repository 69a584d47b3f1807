import sys

# The same definitions tova reads at its prompt, one per line, as one script.
n = int(sys.argv[1])
script = "".join("v" + str(i) + " = " + str(i) + "\n" for i in range(n))
exec(script)

exec("last = v" + str(n - 1))
print("RESULT", v0 + v1 + last)
