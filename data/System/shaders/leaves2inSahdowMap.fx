// Leaf cards of the track-shaped tree drawn into the shadow map: opened and
// swayed as in leaves2.fx, the depth from the shadow camera in the first
// texture coordinate, the atlas coordinates in the second.

float4x4 mWorldViewTranspose;
float4x4 mProjTranspose;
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
    float2 depth : TEXCOORD0;
    float2 uv : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 view = mul(float4(input.pos, 1.0), mWorldViewTranspose);
    float sway = sin(vHelper.x * (2.0 + 6.0 * input.corner.w) + input.corner.z) * 0.35;
    float angle = input.corner.x + sway;
    view.xy += float2(cos(angle), sin(angle)) * input.corner.y * 0.70710678;
    output.pos = mul(view, mProjTranspose);
    output.depth = float2(output.pos.z / max(output.pos.w, 0.0001), 0.0);
    output.uv = input.uvDepth.xy;
    return output;
}
