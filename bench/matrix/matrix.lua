local function makerow(r, cols)
    local row = {}
    local c = 0
    while c < cols do
        row[#row + 1] = r * cols + c
        c = c + 1
    end
    return row
end

local function makematrix(rowsWanted, cols)
    local rows = {}
    local r = 0
    while r < rowsWanted do
        rows[#rows + 1] = makerow(r, cols)
        r = r + 1
    end
    return rows
end

local function sumrow(row)
    local s = 0
    for _, element in ipairs(row) do
        s = s + element
    end
    return s
end

local function summatrix(m)
    local total = 0
    for _, element in ipairs(m) do
        total = total + sumrow(element)
    end
    return total
end

local function run(n)
    local m = makematrix(n, 20)
    return summatrix(m) * 1000 + #m
end

print("RESULT " .. run(math.tointeger(arg[1])))
