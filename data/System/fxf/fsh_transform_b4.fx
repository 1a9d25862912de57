// The world position of a vertex of 4 bone weights (the palette, three registers a bone). The file
// is named after its fragment: a linked program takes the constants of the files of its fragments.

float4x3 mWorldArrayTranspose[50];

void fsh_transform_b4(
    float4 pos : POSITION,
    float4 weights : BLENDWEIGHT,
    float4 bones : BLENDINDICES,
    out float4 world : r_worldpos)
{
    int4 bone = int4(bones);
    float4 w = float4(weights.xyz, 1.0 - weights.x - weights.y - weights.z);
    world = float4(mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.x]) * w.x + mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.y]) * w.y + mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.z]) * w.z + mul(float4(pos.xyz, 1.0), mWorldArrayTranspose[bone.w]) * w.w, 1.0);
}
