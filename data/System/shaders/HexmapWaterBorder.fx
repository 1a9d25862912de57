// The water's edge toward land: a water vertex whose texcoord 1 is the
// distance from the land side, passed on for the fade.

float4x4 mViewProjTranspose;

struct VS_INPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float edge : TEXCOORD1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float2 edge : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos.xyz, 1.0), mViewProjTranspose);
    output.uv = input.uv;
    output.edge = float2(input.edge, 0.0);
    return output;
}
