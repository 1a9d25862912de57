// Vertex program of the difract material: the screen position, the
// screen-space coordinates of the vertex for the screen copy, the normal
// in view space and the view direction for the distortion.

float4x4 mWVPTranspose;
float4x4 mTemp;
float4x4 mWorldTranspose;
float4 vCamDir;

struct VS_INPUT
{
    float3 pos : POSITION;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float4 screen : TEXCOORD1;
    float3 normal : TEXCOORD2;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mWVPTranspose);
    output.uv = input.uv;
    output.screen = output.pos;
    float3 normal = normalize(mul(input.normal, (float3x3)mTemp));
    // Faces seen edge on bend the picture most.
    float facing = 1.0 - abs(dot(normalize(mul(input.normal, (float3x3)mWorldTranspose)), vCamDir.xyz));
    output.normal = normal * facing;
    return output;
}
