import sys


def named(a, b, c, d, e, f, g, h):
    return a + b + c + d + e + f + g + h


def positional(*args):
    return args[0] + args[1] + args[2] + args[3] + args[4] + args[5] + args[6] + args[7]


def run(n):
    total = 0
    i = 0
    while i < n:
        total += named(i, 1, 2, 3, 4, 5, 6, 7)
        total += positional(i, 1, 2, 3, 4, 5, 6, 7)
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
