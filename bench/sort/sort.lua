-- Insertion sort of numeric strings, compared as numbers as tova's `<`
-- compares them: each comparison reads both texts.
local function insertionsort(items)
    local count = #items
    local i = 1
    while i < count do
        local key = items[i + 1]
        local j = i - 1
        local moving = true
        while moving do
            moving = false
            local left = items[j + 1]
            if tonumber(key) < tonumber(left) then
                items[j + 2] = left
                j = j - 1
                moving = j >= 0
            end
        end
        items[j + 2] = key
        i = i + 1
    end
end

local function run(n)
    local items = {}
    local seed = 1
    local i = 0
    while i < n do
        seed = seed * 75 + 74
        seed = seed - (seed // 65537) * 65537
        items[#items + 1] = tostring(seed)
        i = i + 1
    end
    insertionsort(items)
    local total = 0
    i = 0
    for _, element in ipairs(items) do
        total = total + math.tointeger(element) * (i + 1)
        i = i + 1
    end
    return total
end

print("RESULT " .. run(math.tointeger(arg[1])))
