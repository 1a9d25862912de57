// The world position, normal, tangent and binormal of a vertex of 2 bone weights (the palette,
// three registers a bone). The file is named after its fragment: a linked program takes the
// constants of the files of its fragments.

float4x3 mWorldArrayTranspose[50];

void fsh_transform_ntb_b2(
    float4 pos : POSITION,
    float4 weights : BLENDWEIGHT,
    float4 bones : BLENDINDICES,
    float3 normal : NORMAL,
    float3 tangent : TANGENT,
    float3 binormal : BINORMAL,
    out float4 world : r_worldpos,
    out float3 onormal : r_normal,
    out float3 otangent : r_tangent,
    out float3 obinormal : r_binormal)
{
    int4 bone = int4(bones);
    float4 w = float4(weights.x, 1.0 - weights.x, 0.0, 0.0);
    world = float4(mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.x]) * w.x + mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.y]) * w.y, 1.0);
    onormal = normalize(mul(normal, (float3x3)mWorldArrayTranspose[bone.x]) * w.x + mul(normal, (float3x3)mWorldArrayTranspose[bone.y]) * w.y);
    otangent = normalize(mul(tangent, (float3x3)mWorldArrayTranspose[bone.x]) * w.x + mul(tangent, (float3x3)mWorldArrayTranspose[bone.y]) * w.y);
    obinormal = normalize(mul(binormal, (float3x3)mWorldArrayTranspose[bone.x]) * w.x + mul(binormal, (float3x3)mWorldArrayTranspose[bone.y]) * w.y);
}
