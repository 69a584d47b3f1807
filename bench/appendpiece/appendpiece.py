import sys


def run(n):
    s = ""
    i = 0
    while i < n:
        piece = str(i) + ","
        s = s + piece
        i += 1
    return len(s)


print("RESULT", run(int(sys.argv[1])))
