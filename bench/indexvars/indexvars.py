import sys

# 800 variables defined first, one per line of a script, as tova reads them at its prompt.
exec("".join("w" + str(i) + " = " + str(i) + "\n" for i in range(800)))


def run(n):
    items = []
    i = 0
    while i < n:
        items.append(i)
        i += 1

    total = 0
    i = 0
    while i < n:
        item = items[i]
        total += item
        i += 1
    return total + w0 + w799


print("RESULT", run(int(sys.argv[1])))
