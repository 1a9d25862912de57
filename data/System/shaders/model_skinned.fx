// Skinned model meshes with one bone per vertex: the palette (BONESMATRIX, at
// most 20 bones) places each vertex by the bone its BLENDINDICES name; lit by
// a fixed light and shaded by its palette slot, so that the slots show.

float4x4 mWorldViewProj : WORLDVIEWPROJECTION;
float4x4 mBones[20] : BONESMATRIX;
struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
};

VS_OUTPUT vs_skinned(float3 pos : POSITION, float4 bones : BLENDINDICES, float3 normal : NORMAL,
                     float2 uv : TEXCOORD0)
{
    VS_OUTPUT output;
    float4x4 bone = mBones[(int)bones.x];
    float3 p = mul(float4(pos, 1.0), bone).xyz;
    float3 n = normalize(mul(normal, (float3x3)bone));
    output.pos = mul(float4(p, 1.0), mWorldViewProj);
    float light = 0.3 + 0.7 * abs(dot(n, normalize(float3(-0.4, 0.5, -0.8))));
    float slot = bones.x / 19.0;
    output.colour = float4(float3(1.0 - slot, 0.4 + 0.6 * uv.x, slot) * light, 1.0);
    return output;
}

float4 ps_skinned(float4 colour : COLOR0) : COLOR
{
    return colour;
}

technique skinned
{
    pass p0
    {
        VertexShader = compile vs_2_0 vs_skinned();
        PixelShader = compile ps_2_0 ps_skinned();
        ZEnable = true;
        CullMode = None;
    }
}
