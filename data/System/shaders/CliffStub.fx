// The cliff tiles and the stubs under them: the model's own vertex colour lit
// by the main light.

float4x4 mWVPTranspose : register(c9);
float4 vMainLightDir : register(c57);
float4 vLightDirAmbient0 : register(c21);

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
    float3 lit = saturate(vLightDirAmbient0.rgb * 0.5 + light * 0.6);
    output.colour = float4(saturate(lit * input.colour.rgb * 1.6), input.colour.a);
    output.uv = input.uv;
    return output;
}
