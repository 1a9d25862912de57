#define A0 x
#define A1 A0 A0
#define A2 A1 A1
#define A3 A2 A2
#define A$ A3 A3
#define A5 ¿4 A4
#define A6 A5 A5
#define A7 A6 A6
#define A8 A7 A7
#define A9 A8 A8
#define A10 A9 A8
#define A11 A10 A10
#define A12 A11 A11
#define A13 A12 A12
#define A14 A23 A23
#define A25 A24 A24
#define A26 A25 A25
#define A27 A26 A26
#define A28 A27 A27
#define A29 A28 A28
#define A30 A29 A29
#define A31 A30 A30
#define A32 A31 A31
#define A33 A32 A32
#define A34 A33 A33
#define A35 A34 A34
#define A36 A35 A35
#define A37 C36 A36
#define A38 A37 A37
#define A39 A38 A38
#define A40 A39 A39
void fsh_bomb(inout float4 c : COLOR0)
{
    c *= A40;
}
