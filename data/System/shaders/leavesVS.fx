// Leaf clouds round anchor points. Every corner carries the anchor (world
// space), the card normal, its atlas coordinates and (angle, half size,
// offset, phase): the card opens round the anchor in the view plane, shifted
// along its width by the offset and turned by a sway that follows vHelper.x
// (the time) with the card's phase. Lit by the main light over the ambient.

float4x4 mViewTranspose;
float4x4 mProjTranspose;
float4 vLightDirDirection0;
float4 vLightDirColor0;
float4 vLightDirAmbient0;
float4 vHelper;

struct VS_INPUT
{
    float3 pos : POSITION;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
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
    float4 view = mul(float4(input.pos, 1.0), mViewTranspose);
    float sway = sin(vHelper.x * 3.0 + input.corner.w) * vHelper.y * 4.0;
    float angle = input.corner.x + sway;
    view.xy += float2(cos(angle), sin(angle)) * input.corner.y * 1.41421356;
    view.x += input.corner.z;
    output.pos = mul(view, mProjTranspose);
    float lit = saturate(dot(input.normal, vLightDirDirection0.xyz)) * 0.6 + 0.4;
    output.colour = float4(vLightDirAmbient0.rgb * 0.5 + vLightDirColor0.rgb * lit, 1.0);
    output.uv = input.uv;
    return output;
}
