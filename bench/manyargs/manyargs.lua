local function named(a, b, c, d, e, f, g, h)
    return a + b + c + d + e + f + g + h
end

local function positional(...)
    local args = {...}
    return args[1] + args[2] + args[3] + args[4] + args[5] + args[6] + args[7] + args[8]
end

local function run(n)
    local total = 0
    local i = 0
    while i < n do
        total = total + named(i, 1, 2, 3, 4, 5, 6, 7)
        total = total + positional(i, 1, 2, 3, 4, 5, 6, 7)
        i = i + 1
    end
    return total
end

print("RESULT " .. run(math.tointeger(arg[1])))
