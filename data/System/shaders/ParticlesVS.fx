// Particle quads under the fog of war: the corners come in view space, are
// projected through mWVPTranspose (the projection) and carried back to the
// world through mWorldTranspose (the inverse view) for the planar map's
// coordinates (u = x * .x + .z, v = z * .y + .w of vTerrainData).

float4x4 mWVPTranspose;
float4x4 mWorldTranspose;
float4 vTerrainData;

struct VS_INPUT
{
    float3 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float2 planar : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mWVPTranspose);
    output.colour = input.colour;
    output.uv = input.uv;
#ifdef PLANAR_MAP
    float4 world = mul(float4(input.pos, 1.0), mWorldTranspose);
    output.planar = world.xz * vTerrainData.xy + vTerrainData.zw;
#else
    output.planar = float2(0.0, 0.0);
#endif
    return output;
}
