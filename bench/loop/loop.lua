local function run(n)
    local i = 0
    local total = 0
    while i < n do
        total = total + (i * 3) // 2
        i = i + 1
    end
    return total
end

print("RESULT " .. run(math.tointeger(arg[1])))
