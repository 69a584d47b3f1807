import sys


def depth(n):
    if n == 0:
        return 0
    return depth(n - 1) + 1


n = int(sys.argv[1])
sys.setrecursionlimit(n + 100)
print("RESULT", depth(n))
