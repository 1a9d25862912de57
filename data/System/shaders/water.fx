// The water surface and the walls below its border. The vertices are in
// world space (mWVPTranspose is view x projection); the two texture sets
// drift with the time (vHelper.x); the clip position goes on for the
// reflection lookup, and the cloud planes (vCloudsMapU, vCloudsMapV) give the
// cloud-shadow coordinate.

float4x4 mWVPTranspose;
float4 vHelper;
float4 vCloudsMapU;
float4 vCloudsMapV;

struct VS_INPUT
{
    float3 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float2 uv2 : TEXCOORD2;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float4 screen : TEXCOORD2;
    float2 cloud : TEXCOORD3;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 world = float4(input.pos, 1.0);
    output.pos = mul(world, mWVPTranspose);
    output.colour = input.colour;
    output.uv0 = input.uv0 + vHelper.x * float2(0.02, 0.013);
    output.uv1 = input.uv1 - vHelper.x * float2(0.011, 0.017);
    output.screen = output.pos;
    output.cloud = float2(dot(world, vCloudsMapU), dot(world, vCloudsMapV));
    return output;
}
