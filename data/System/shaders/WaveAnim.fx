// Geometry brushes that wave: each vertex swings with the time, weighted by
// its alpha (0 at the foot, 1 from three units up).

float4x4 mWVPTranspose : register(c9);
float4 vHelper : register(c64);

struct VS_INPUT
{
    float4 pos : POSITION;
    float3 normal : NORMAL;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float weight = input.colour.a;
    float3 p = input.pos.xyz;
    p.x += sin(vHelper.x * 2.0 + p.z * 0.7) * 0.08 * weight;
    p.z += cos(vHelper.x * 1.7 + p.x * 0.7) * 0.08 * weight;
    output.pos = mul(float4(p, 1.0), mWVPTranspose);
    output.colour = float4(1.0, 1.0, 1.0, 1.0);
    output.uv = input.uv;
    return output;
}
