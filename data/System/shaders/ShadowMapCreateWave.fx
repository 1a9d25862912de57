// Vertex program of linked meshes drawn into the shadow map with a sway, as
// vegetation moves: each vertex is pushed along its object's axis by a sine
// of the wave clock (vHelper.x) shifted by the object's phase (the x of its
// position), scaled by vHelper.y. Otherwise as ShadowMapCreate.fx.

float4x4 mWVPTranspose;
float4 vHelper;

struct VS_INPUT
{
    float4 pos : POSITION;
    float3 normal : NORMAL0;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float4 axis : TEXCOORD3;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 depth : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float sway = 0.05 * vHelper.y * sin(2.0 * vHelper.x + input.axis.w);
    float3 world = input.pos.xyz + input.axis.xyz * sway;
    output.pos = mul(float4(world, 1.0), mWVPTranspose);
    output.depth = float2(output.pos.z / max(output.pos.w, 0.0001), 0.0);
    return output;
}
