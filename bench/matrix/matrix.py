import sys


def makerow(r, cols):
    row = []
    c = 0
    while c < cols:
        row.append(r * cols + c)
        c += 1
    return row


def makematrix(rows_wanted, cols):
    rows = []
    r = 0
    while r < rows_wanted:
        rows.append(makerow(r, cols))
        r += 1
    return rows


def sumrow(row):
    s = 0
    for element in row:
        s += element
    return s


def summatrix(m):
    total = 0
    for element in m:
        total += sumrow(element)
    return total


def run(n):
    m = makematrix(n, 20)
    return summatrix(m) * 1000 + len(m)


print("RESULT", run(int(sys.argv[1])))
