-- Abs is a native function of the engine's script tool; math.abs one of Lua's C library.
local abs = math.abs
result = 0
for i = 0, 999999 do
    result = result + abs(-i)
end
-- The engine's integers wrap at 32 bits: the printed value is the sum modulo 2^32, signed.
local r = result % 4294967296
if r >= 2147483648 then r = r - 4294967296 end
print(string.format("result = %d", r))
