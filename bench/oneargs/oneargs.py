import sys


def named(a):
    return a + 1


def positional(*args):
    return args[0] + 1


def run(n):
    total = 0
    i = 0
    while i < n:
        total += named(i)
        total += positional(i)
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
