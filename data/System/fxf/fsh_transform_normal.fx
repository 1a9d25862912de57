// The world position, normal of a rigid vertex (mWorldTranspose). The file is named after its
// fragment: a linked program takes the constants of the files of its fragments.

float4x4 mWorldTranspose;

void fsh_transform_normal(
    float4 pos : POSITION,
    float3 normal : NORMAL,
    out float4 world : r_worldpos,
    out float3 onormal : r_normal)
{
    world = float4(mul(float4(pos.xyz, 1.0), mWorldTranspose).xyz, 1.0);
    onormal = normalize(mul(normal, (float3x3)mWorldTranspose));
}
