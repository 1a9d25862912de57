// The world position, normal of a vertex of 3 bone weights (the palette, three registers a bone).
// The file is named after its fragment: a linked program takes the constants of the files of its
// fragments.

float4x3 mWorldArrayTranspose[50];

void fsh_transform_normal_b3(
    float4 pos : POSITION,
    float4 weights : BLENDWEIGHT,
    float4 bones : BLENDINDICES,
    float3 normal : NORMAL,
    out float4 world : r_worldpos,
    out float3 onormal : r_normal)
{
    int4 bone = int4(bones);
    float4 w = float4(weights.x, weights.y, 1.0 - weights.x - weights.y, 0.0);
    world = float4(mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.x]) * w.x + mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.y]) * w.y + mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.z]) * w.z, 1.0);
    onormal = normalize(mul(normal, (float3x3)mWorldArrayTranspose[bone.x]) * w.x + mul(normal, (float3x3)mWorldArrayTranspose[bone.y]) * w.y + mul(normal, (float3x3)mWorldArrayTranspose[bone.z]) * w.z);
}
