// Untransformed vertices: position (x, y, z), then by the defines a normal
// (NORMAL), a diffuse colour (COLOR), a first (TEXTURE) and a second
// (TEXTURE2) texture coordinate pair. mFixedTransform holds the transpose of
// world x view x projection (set through SetObjectTransform). Semantics carry
// their index (NORMAL0) so that the defines, which are macros, leave them be.

float4x4 mFixedTransform;

struct VS_INPUT
{
    float3 pos : POSITION;
#ifdef NORMAL
    float3 normal : NORMAL0;
#endif
#ifdef COLOR
    float4 color : COLOR0;
#endif
#ifdef TEXTURE
    float2 uv : TEXCOORD0;
#endif
#ifdef TEXTURE2
    float2 uv2 : TEXCOORD1;
#endif
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float2 uv2 : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mFixedTransform);
#ifdef COLOR
    output.color = input.color;
#else
    output.color = float4(1.0, 1.0, 1.0, 1.0);
#endif
#ifdef TEXTURE
    output.uv = input.uv;
#else
    output.uv = float2(0.0, 0.0);
#endif
#ifdef TEXTURE2
    output.uv2 = input.uv2;
#else
    output.uv2 = output.uv;
#endif
    return output;
}
