import sys


def pair(a, b):
    return a * 2 + b


def run(n):
    total = 0
    i = 0
    while i < n:
        total += pair(i, 3)
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
