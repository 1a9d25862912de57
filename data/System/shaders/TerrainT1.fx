// The tile terrain's ground: a patch mesh through mWVPTranspose, lit by the
// main light (vMainLightDir points toward the light) over the ambient light.

float4x4 mWVPTranspose : register(c9);
float4 vMainLightDir : register(c57);
float4 vLightDirAmbient0 : register(c21);
float4 vLightDirColor0 : register(c22);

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
    output.pos = mul(float4(input.pos.xyz, 1.0), mWVPTranspose);
    float light = saturate(dot(normalize(input.normal), vMainLightDir.xyz));
    output.colour = float4(saturate(vLightDirAmbient0.rgb * 0.5 + vLightDirColor0.rgb * light * 0.6), 1.0);
    output.uv = input.uv;
    return output;
}
