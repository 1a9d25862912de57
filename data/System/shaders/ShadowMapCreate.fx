// Vertex program of linked meshes drawn into the shadow map: world-space
// vertices (position, normal, colour, three uv sets and the object's axis
// and phase) placed by the shadow camera. The output's first texture
// coordinate carries the depth the shadow pixel program packs.

float4x4 mWVPTranspose;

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
    output.pos = mul(float4(input.pos.xyz, 1.0), mWVPTranspose);
    output.depth = float2(output.pos.z / max(output.pos.w, 0.0001), 0.0);
    return output;
}
