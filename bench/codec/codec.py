import base64
import sys

# The list text of TOVA: "(" elements separated by one space ")", strings in
# double quotes with nothing escaped, numbers as they are written. This
# benchmark writes flat lists of strings and integers only.


def encodelist(items):
    parts = []
    for item in items:
        if isinstance(item, str):
            parts.append('"' + item + '"')
        else:
            parts.append(str(item))
    return "(" + " ".join(parts) + ")"


def decodelist(text):
    inner = text[1:-1]
    items = []
    pos = 0
    while pos < len(inner):
        if inner[pos] == '"':
            close = inner.index('"', pos + 1)
            items.append(inner[pos + 1:close])
            pos = close + 1
        else:
            close = inner.find(" ", pos)
            if close < 0:
                close = len(inner)
            items.append(int(inner[pos:close]))
            pos = close
        pos += 1
    return items


def run(n):
    line = "The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFGH"
    text = line * (n // 64)
    total = 0
    round = 0
    while round < 3:
        coded = base64.b64encode(text.encode("latin-1")).decode("ascii")
        box = [text, coded, round]
        packed = encodelist(box)
        unpacked = decodelist(packed)
        plain = unpacked[0]
        coded2 = unpacked[1]
        number = unpacked[2]
        back = base64.b64decode(coded2).decode("latin-1")
        if back == text and plain == text:
            total += 1
        total += len(packed) + number
        round += 1
    return total


print("RESULT", run(int(sys.argv[1])))
