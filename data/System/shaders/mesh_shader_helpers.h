// Skinning helpers for mesh shaders: a position and a normal blended from up
// to four bones of mWorldArrayTranspose (three rows per bone, transposed),
// with the weights of the vertex (the fourth is what the first three leave).
#ifndef MESH_SHADER_HELPERS_H
#define MESH_SHADER_HELPERS_H

#ifndef MESH_MAX_BONES
#define MESH_MAX_BONES 24
#endif

float4 mWorldArrayTranspose[MESH_MAX_BONES * 3];

float3 SkinBonePosition(float4 pos, int bone)
{
    int row = bone * 3;
    return float3(dot(pos, mWorldArrayTranspose[row]), dot(pos, mWorldArrayTranspose[row + 1]),
                  dot(pos, mWorldArrayTranspose[row + 2]));
}

float3 SkinBoneNormal(float3 normal, int bone)
{
    int row = bone * 3;
    return float3(dot(normal, mWorldArrayTranspose[row].xyz), dot(normal, mWorldArrayTranspose[row + 1].xyz),
                  dot(normal, mWorldArrayTranspose[row + 2].xyz));
}

float4 SkinWeights(float3 weights)
{
    return float4(weights, 1.0 - weights.x - weights.y - weights.z);
}

float4 SkinPosition(float4 pos, float4 indices, float3 weights)
{
    float4 w = SkinWeights(weights);
    float3 p = SkinBonePosition(pos, int(indices.x)) * w.x + SkinBonePosition(pos, int(indices.y)) * w.y +
               SkinBonePosition(pos, int(indices.z)) * w.z + SkinBonePosition(pos, int(indices.w)) * w.w;
    return float4(p, 1.0);
}

float3 SkinNormal(float3 normal, float4 indices, float3 weights)
{
    float4 w = SkinWeights(weights);
    float3 n = SkinBoneNormal(normal, int(indices.x)) * w.x + SkinBoneNormal(normal, int(indices.y)) * w.y +
               SkinBoneNormal(normal, int(indices.z)) * w.z + SkinBoneNormal(normal, int(indices.w)) * w.w;
    return normalize(n);
}

#endif
