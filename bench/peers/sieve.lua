-- The same segmented sieve as sieve.s: the engine's arrays hold at most 4096 values.
local primes = {}
local seg = {}
local np = 0
for i = 0, 4095 do seg[i] = 0 end
for i = 2, 1414 do
    if seg[i] == 0 then
        primes[np] = i
        np = np + 1
        local j = i * i
        while j < 1415 do
            seg[j] = 1
            j = j + i
        end
    end
end
local count = 0
local low = 0
while low < 2000000 do
    local size = 2000000 - low
    if size > 4096 then size = 4096 end
    for i = 0, 4095 do seg[i] = 0 end
    for k = 0, np - 1 do
        local p = primes[k]
        local start = p * p
        if start < low then
            -- The first multiple of p from low on; LuaJIT has no "//".
            local top = low + p - 1
            start = top - top % p
        end
        local j = start - low
        while j < size do
            seg[j] = 1
            j = j + p
        end
    end
    for i = 0, size - 1 do
        if seg[i] == 0 then count = count + 1 end
    end
    low = low + 4096
end
result = count - 2
print(string.format("result = %d", result))
