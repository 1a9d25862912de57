-- bubble.lua with the inner loop's bound written as an expression.
local a = {}
local seed = 42
local n = 3000
for i = 0, n - 1 do
    seed = (seed * 75 + 74) % 65537
    a[i] = seed
end
for i = 0, n - 2 do
    for j = 0, n - 2 - i do
        if a[j] > a[j + 1] then
            local t = a[j]
            a[j] = a[j + 1]
            a[j + 1] = t
        end
    end
end
result = a[0] + a[1500] * 2 + a[2999] * 3
print(string.format("result = %d", result))
