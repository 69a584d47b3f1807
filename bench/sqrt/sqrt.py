import sys


# The math module's abs and sqrt, step for step: Newton's iteration from x.
def abs_(x):
    if x < 0:
        return x - (x * 2)
    return x


def sqrt(x):
    x = float(x)
    if x < 2:
        return x
    y = x
    z = (y + (x / y)) / 2
    while abs_(y - z) >= 0.0000000001:
        y = z
        z = (y + (x / y)) / 2
    return z


def run(n):
    i = 1
    total = 0
    while i <= n:
        r = sqrt(i)
        total += int((r * 1000) + 0.5)
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
