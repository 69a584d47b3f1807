import sys


def run(n):
    items = []
    i = 0
    while i < n:
        items.append(i)
        i += 1

    total = 0
    i = 0
    while i < n:
        first = items[0]
        total += first
        del items[0]
        i += 1
    return total + len(items)


print("RESULT", run(int(sys.argv[1])))
