// Shock-wave rings through a shader: the ring vertex (position, colour, one
// texture coordinate pair) placed by mWVPTranspose. With DIFRACTION the
// clip-space position goes on to the pixel shader, which finds the screen
// point in the difract effect's scene copy from it; with PLANAR_MAP the
// world position (through mWorldTranspose) is turned into the fog-of-war
// map's coordinates by the planar mapping in vTerrainData (u = x * .x + .z,
// v = z * .y + .w).

float4x4 mWVPTranspose;
#ifdef PLANAR_MAP
float4x4 mWorldTranspose;
float4 vTerrainData;
#endif

struct VS_INPUT
{
    float3 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float4 extra : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mWVPTranspose);
    output.color = input.color;
    output.uv = input.uv;
#ifdef PLANAR_MAP
    float4 world = mul(float4(input.pos, 1.0), mWorldTranspose);
    output.extra = float4(world.xz * vTerrainData.xy + vTerrainData.zw, 0.0, 1.0);
#else
    output.extra = output.pos;
#endif
    return output;
}
