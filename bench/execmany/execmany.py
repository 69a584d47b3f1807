import sys


def run(n):
    # exec binds in a namespace of its own; tova's exec binds in the running scope.
    names = {}
    total = 0
    i = 0
    while i < n:
        exec("v = " + str(i), names)
        total += names["v"]
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
