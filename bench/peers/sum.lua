result = 0
for i = 1, 10000000 do
    result = result + i
end
-- The engine's integers wrap at 32 bits: the printed value is the sum modulo 2^32, signed.
local r = result % 4294967296
if r >= 2147483648 then r = r - 4294967296 end
print(string.format("result = %d", r))
