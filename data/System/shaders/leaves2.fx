// Leaf cards of the track-shaped tree. Every corner carries the leaf's
// centre (object space), its atlas coordinates and a depth offset, and
// (angle, size, w1, w2): the card opens round its centre in the view plane,
// turned by a sway that follows the time in vHelper.x with the leaf's own
// speed (w2) and phase (w1). Lit by the main light's height.

float4x4 mWorldViewTranspose;
float4x4 mProjTranspose;
float4 vLightDirDirection0;
float4 vHelper;

struct VS_INPUT
{
    float3 pos : POSITION;
    float3 uvDepth : TEXCOORD0;
    float4 corner : TEXCOORD1;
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
    float4 view = mul(float4(input.pos, 1.0), mWorldViewTranspose);
    float sway = sin(vHelper.x * (2.0 + 6.0 * input.corner.w) + input.corner.z) * 0.35;
    float angle = input.corner.x + sway;
    float reach = input.corner.y * 0.70710678;
    view.xy += float2(cos(angle), sin(angle)) * reach;
    view.x += sin(vHelper.x * 3.0 + input.corner.z) * 0.04 * input.corner.y;
    view.z -= input.uvDepth.z;
    output.pos = mul(view, mProjTranspose);
    float lit = 0.6 + 0.4 * saturate(normalize(vLightDirDirection0.xyz).y);
    output.colour = float4(lit, lit, lit, 1.0);
    output.uv = input.uvDepth.xy;
    return output;
}
