// Crowds into the shadow map: the copies placed as in crowd.fx (the same
// registers), the depth passed on for the shadow map's own pixel shader.

float4x4 mViewProjTranspose : register(c11);
float4 mWorldArrayTranspose[80] : register(c100);

struct VS_INPUT
{
    float3 pos : POSITION0;
    float4 copy : BLENDINDICES0;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
    float3 nextPos : POSITION1;
    float3 nextNormal : NORMAL1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float2 depth : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    int base = (int)input.copy.x * 4;
    float blend = mWorldArrayTranspose[base + 3].x;
    float4 local = float4(lerp(input.pos, input.nextPos, blend), 1.0);
    float4 world = float4(dot(mWorldArrayTranspose[base], local), dot(mWorldArrayTranspose[base + 1], local),
                          dot(mWorldArrayTranspose[base + 2], local), 1.0);
    output.pos = mul(world, mViewProjTranspose);
    output.uv = input.uv;
    output.depth = output.pos.zw;
    return output;
}
