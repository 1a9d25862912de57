// The move-area overlay's node models: world, view and projection from the
// overlay's constants, a simple light and the area colour on the vertex.

float4x4 mWorldViewProjTranspose : register(c9);
float4x4 mWorldTranspose : register(c2);
float4 vLightDir : register(c57);
float4 vCameraPos : register(c61);
float4 vAreaColor : register(c91);

struct VS_INPUT
{
    float4 pos : POSITION;
    float3 normal : NORMAL;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float2 ornament : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos.xyz, 1.0), mWorldViewProjTranspose);
    float3 normal = normalize(mul(float4(input.normal, 0.0), mWorldTranspose).xyz);
    float light = saturate(dot(normal, vLightDir.xyz)) * 0.5 + 0.5;
    output.colour = float4(vAreaColor.rgb * input.colour.rgb * light, vAreaColor.a * input.colour.a);
    output.uv = input.uv;
    float4 world = mul(float4(input.pos.xyz, 1.0), mWorldTranspose);
    output.ornament = (world.xz - vCameraPos.xz) * 0.05;
    return output;
}
