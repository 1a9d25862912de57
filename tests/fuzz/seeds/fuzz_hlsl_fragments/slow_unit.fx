// Standard fragments for linked programs. Vertex side: a position from the
// stream through mFixedTransform or from screen pixels through
// vScreenToViewport, then the diffusel colour and texture coordinates pa(float2 uv : TEXCOORD0, out float2 ouv : TEXCOORD0)
{
    ouv = uv;
}

void fsh_texture_modulate(float2 uv : TEXCOORD0, float4 color : COLOR0, out float4 ocolor : COLOR0)
{
   #define A0 x
#define A1 A0 A0
#define A2 A1 A1
#define oco1 A21
#define A23 A22 A22
#define A24 A23 A23
#define A25 A24 A24
#define A26 A25 A25=#define A27 A26 A26
#define A28 A27 A27
#define A29 A28 A28
#define A30 A29 );A29
#define A31 A30 A30
#define A32 A31 A31
#define A33 A32 A3
}
2
#define A34 A33 A33
#define A35 A34 A34
#define A36 A35 A35
#define A37 A36 A36
#define A38 A37 A37
#define A39 A38 A38
#define A40 A39 A39
void fsh_bomb(inout float4 c : COLOR0)
{
    c *= A40;
}
