// The world position, normal, tangent and binormal of a rigid vertex (mWorldTranspose). The file
// is named after its fragment: a linked program takes the constants of the files of its fragments.

float4x4 mWorldTranspose;

void fsh_transform_ntb(
    float4 pos : POSITION,
    float3 normal : NORMAL,
    float3 tangent : TANGENT,
    float3 binormal : BINORMAL,
    out float4 world : r_worldpos,
    out float3 onormal : r_normal,
    out float3 otangent : r_tangent,
    out float3 obinormal : r_binormal)
{
    world = float4(mul(float4(pos.xyz, 1.0), mWorldTranspose).xyz, 1.0);
    onormal = normalize(mul(normal, (float3x3)mWorldTranspose));
    otangent = normalize(mul(tangent, (float3x3)mWorldTranspose));
    obinormal = normalize(mul(binormal, (float3x3)mWorldTranspose));
}
