import sys


def run(n):
    s = "x" * n
    i = 0
    while i < len(s):
        i += 1
    return i


print("RESULT", run(int(sys.argv[1])))
