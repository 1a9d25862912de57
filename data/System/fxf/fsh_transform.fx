// The world position of a rigid vertex (mWorldTranspose). The file is named after its fragment: a
// linked program takes the constants of the files of its fragments.

float4x4 mWorldTranspose;

void fsh_transform(
    float4 pos : POSITION,
    out float4 world : r_worldpos)
{
    world = float4(mul(float4(pos.xyz, 1.0), mWorldTranspose).xyz, 1.0);
}
