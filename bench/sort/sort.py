import sys


# Insertion sort of numeric strings, compared as numbers as tova's `<`
# compares them: each comparison reads both texts. (The tova program copies
# the item it compares into `shifted`: a name that `index` rebinds in an
# iteration of `until` keeps its earlier item inside the `compare` block
# nested in that iteration, while a variable assigned to is seen there.)
def insertion_sort(values):
    count = len(values)
    i = 1
    while i < count:
        key = values[i]
        j = i - 1
        moving = True
        while moving:
            moving = False
            left = values[j]
            if float(key) < float(left):
                values[j + 1] = left
                j -= 1
                moving = j >= 0
        values[j + 1] = key
        i += 1


def run(n):
    items = []
    seed = 1
    i = 0
    while i < n:
        seed = seed * 75 + 74
        seed -= (seed // 65537) * 65537
        items.append(str(seed))
        i += 1
    insertion_sort(items)
    total = 0
    i = 0
    for element in items:
        total += int(element) * (i + 1)
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
