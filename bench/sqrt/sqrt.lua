-- The math module's abs and sqrt, step for step: Newton's iteration from x.
local function abs_(x)
    if x < 0 then
        return x - (x * 2)
    end
    return x
end

local function sqrt(x)
    x = x + 0.0
    if x < 2 then
        return x
    end
    local y = x
    local z = (y + (x / y)) / 2
    while abs_(y - z) >= 0.0000000001 do
        y = z
        z = (y + (x / y)) / 2
    end
    return z
end

local function run(n)
    local i = 1
    local total = 0
    while i <= n do
        local r = sqrt(i)
        total = total + math.floor((r * 1000) + 0.5)
        i = i + 1
    end
    return total
end

print("RESULT " .. run(math.tointeger(arg[1])))
