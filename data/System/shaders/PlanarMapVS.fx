// The planar map laid over the ground from above (a debugging aid): the
// corner (x, y, z) is drawn through mWVPTranspose, and its texture
// coordinate comes from the planar mapping in vTerrainData (u = x * .x + .z,
// v = z * .y + .w), as the effects drawn with the fog of war take it.

float4x4 mWVPTranspose;
float4 vTerrainData;

struct VS_INPUT
{
    float3 pos : POSITION;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mWVPTranspose);
    output.uv = input.pos.xz * vTerrainData.xy + vTerrainData.zw;
    return output;
}
