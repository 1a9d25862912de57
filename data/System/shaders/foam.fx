// The shore foam: world-space vertices (mWVPTranspose is view x projection);
// each foam block's random number (TEXCOORD2.x) shifts its pulse in time
// (vHelper.x).

float4x4 mWVPTranspose;
float4 vHelper;

struct VS_INPUT
{
    float3 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float2 uv2 : TEXCOORD2;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv0 : TEXCOORD0;
    float pulse : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mWVPTranspose);
    output.colour = input.colour;
    output.uv0 = input.uv0;
    output.pulse = 0.75 + 0.25 * sin(vHelper.x * 1.5 + input.uv2.x * 6.2831853);
    return output;
}
