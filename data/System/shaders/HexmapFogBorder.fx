// The soft edge of the fog of war: a world-space strip whose texcoord 0
// samples the fog texture and whose colour alpha fades toward the open side.

float4x4 mViewProjTranspose;

struct VS_INPUT
{
    float4 pos : POSITION;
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
    output.pos = mul(float4(input.pos.xyz, 1.0), mViewProjTranspose);
    output.colour = input.colour;
    output.uv = input.uv;
    return output;
}
