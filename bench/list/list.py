import sys


def where(items, value):
    try:
        return items.index(value)
    except ValueError:
        return len(items)


def run(n):
    items = []
    i = 0
    while i < n:
        items.append(i * 2)
        i += 1

    searches = n // 10 + n // 100
    total = 0
    j = 0
    while j < searches:
        pos = where(items, j * 20)
        total += pos
        j += 1
    return total * 100000 + len(items)


print("RESULT", run(int(sys.argv[1])))
