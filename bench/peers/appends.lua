text = ""
for i = 0, 99999 do
    text = text .. "x"
end
print("text = " .. text)
