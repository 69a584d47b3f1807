import sys

# The same dictionary as the TOVA library: two parallel lists, keys and
# values, searched from the front.


def where(items, value):
    try:
        return items.index(value)
    except ValueError:
        return len(items)


def dict_new():
    return [[], []]


def insertdict(target, key, value):
    keys = target[0]
    values = target[1]
    temp = where(keys, key)
    if temp != len(keys):
        del keys[temp]
        del values[temp]
    keys.append(key)
    values.append(value)
    return [keys, values]


def getdict(target, key):
    keys = target[0]
    values = target[1]
    temp = where(keys, key)
    return values[temp]


def run(n):
    d = dict_new()
    i = 0
    while i < n:
        d = insertdict(d, "key" + str(i), i * 2)
        i += 1

    total = 0
    i = 0
    while i < n:
        total += getdict(d, "key" + str(i))
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
