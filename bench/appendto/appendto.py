import sys


def run(n):
    x = "x"
    s = ""
    i = 0
    while i < n:
        s += x
        i += 1
    return len(s)


print("RESULT", run(int(sys.argv[1])))
