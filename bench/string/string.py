import sys


def run(n):
    total = 0
    i = 0
    while i < n:
        row = ""
        j = 0
        while j < 100:
            row = row + str(j) + ","
            j += 1
        total += len(row)
        i += 1
    return total


print("RESULT", run(int(sys.argv[1])))
