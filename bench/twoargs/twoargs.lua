local function pair(a, b)
    return a * 2 + b
end

local function run(n)
    local total = 0
    local i = 0
    while i < n do
        total = total + pair(i, 3)
        i = i + 1
    end
    return total
end

print("RESULT " .. run(math.tointeger(arg[1])))
