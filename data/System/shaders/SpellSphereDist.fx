// Refracting spell spheres: as the plain sphere, and the clip-space position
// handed on so that the pixel shader finds its screen point in the scene
// copy.

float4x4 mWVPTranspose;
float4 vHelper;
float4 vSphereColor;
float4 vDir;

struct VS_INPUT
{
    float3 pos : POSITION;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float4 screen : TEXCOORD1;
    float3 normal : TEXCOORD2;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos * vHelper.x, 1.0), mWVPTranspose);
    output.color = float4(vSphereColor.rgb, saturate(vHelper.z));
    output.uv = input.uv;
    output.screen = output.pos;
    output.normal = input.pos;
    return output;
}
