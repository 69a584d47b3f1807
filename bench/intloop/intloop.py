import sys


def run(n):
    n = int(str(n))
    i = 0
    total = 0
    while i < n:
        total += (i * 3) // 2
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
