// The water surface: world position (by mWorldTranspose with
// WORLD_TRANSFORMATION, else as given), two scrolling layers of the diffuse
// textures from the world x and z (vUVScale, vUVScroll), the terrain
// coordinate (vTerrainData), the view vector and, for the real reflection,
// the projected reflection coordinate.

float4x4 mWVPTranspose;
#ifdef WORLD_TRANSFORMATION
float4x4 mWorldTranspose;
#endif
float4x4 vWaterReflectionProjection;
float4 vUVScroll;
float4 vUVScale;
float4 vTerrainData;
float4 vCameraPos;

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float2 terrainUv : TEXCOORD2;
    float3 view : TEXCOORD3;
    float4 reflection : TEXCOORD4;
};

VS_OUTPUT vs_main(float3 pos : POSITION)
{
    VS_OUTPUT output;
#ifdef WORLD_TRANSFORMATION
    float4 world = mul(float4(pos, 1.0), mWorldTranspose);
#else
    float4 world = float4(pos, 1.0);
#endif
    output.pos = mul(world, mWVPTranspose);
    output.uv0 = world.xz * vUVScale.xy + vUVScroll.xy;
    output.uv1 = world.xz * vUVScale.zw + vUVScroll.zw;
    output.terrainUv = world.xz * vTerrainData.xy;
    output.view = vCameraPos.xyz - world.xyz;
    output.reflection = mul(world, vWaterReflectionProjection);
    return output;
}
