import sys


def run(n):
    queue = []
    i = 0
    while i < 10:
        queue.append(i)
        i += 1

    count = 0
    while count < n:
        queue.append(count)
        del queue[0]
        count += 1

    total = 0
    for element in queue:
        total += element
    return count + total


print("RESULT", run(int(sys.argv[1])))
