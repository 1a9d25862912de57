vs_1_1
dcl_position v0
dcl_color v1
def c20, 1.0, 0.5, 0.25, 0
m4x4 oPos, v0, c0
mul oD0, v1, c4
mov r0.x, c20.y
mov a0.x, r0.x
add oD1, c[a0.x + 8], -v1.xxyy
