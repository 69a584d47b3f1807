import sys


def run(n):
    s = "abcd" * (n // 4)
    count = 0
    for element in s:
        if element == "a":
            count += 1
    return count * 10 + len(s)


print("RESULT", run(int(sys.argv[1])))
