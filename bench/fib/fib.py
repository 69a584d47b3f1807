import sys


def fib(n):
    if n <= 1:
        return n
    return fib(n - 1) + fib(n - 2)


def run(n):
    return fib(n)


print("RESULT", run(int(sys.argv[1])))
