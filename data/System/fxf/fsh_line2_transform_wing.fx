// The world position of a wing vertex: its offset from the rest place of joint m (and of joint
// m + 1) carried by that joint's matrix, the two blended by the vertex weight. Joints rest
// vWing.x apart along x. The file is named after its fragment: a linked program takes the
// constants of the files of its fragments.

float4x4 mWorldArrayTranspose[50];
float4 vWing;

void fsh_line2_transform_wing(
    float4 pos : POSITION,
    float4 weight : BLENDWEIGHT,
    float4 joints : BLENDINDICES,
    out float4 world : r_worldpos)
{
    int4 joint = int4(joints);
    float3 fromA = pos.xyz - float3(joints.x * vWing.x, 0.0, 0.0);
    float3 fromB = pos.xyz - float3(joints.y * vWing.x, 0.0, 0.0);
    float4 a = mul(float4(fromA, 1.0), mWorldArrayTranspose[joint.x]);
    float4 b = mul(float4(fromB, 1.0), mWorldArrayTranspose[joint.y]);
    world = float4(lerp(a.xyz, b.xyz, weight.x), 1.0);
}
