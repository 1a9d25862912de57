// Crowds: up to twenty copies of one model per draw. Each vertex names its
// copy in its blend indices; the copy's transposed world matrix lies in four
// registers of mWorldArrayTranspose, the fourth holding the blend from this
// frame (stream 0) to the next (stream 1) in its first component.

float4x4 mViewProjTranspose : register(c11);
float4 mWorldArrayTranspose[80] : register(c100);
float4 vMainLightDir : register(c57);

struct VS_INPUT
{
    float3 pos : POSITION0;
    float4 copy : BLENDINDICES0;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
    float3 nextPos : POSITION1;
    float3 nextNormal : NORMAL1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    int base = (int)input.copy.x * 4;
    float4 r0 = mWorldArrayTranspose[base];
    float4 r1 = mWorldArrayTranspose[base + 1];
    float4 r2 = mWorldArrayTranspose[base + 2];
    float blend = mWorldArrayTranspose[base + 3].x;
    float4 local = float4(lerp(input.pos, input.nextPos, blend), 1.0);
    float3 normal = normalize(lerp(input.normal, input.nextNormal, blend));
    float4 world = float4(dot(r0, local), dot(r1, local), dot(r2, local), 1.0);
    float3 n = float3(dot(r0.xyz, normal), dot(r1.xyz, normal), dot(r2.xyz, normal));
    output.pos = mul(world, mViewProjTranspose);
    float light = saturate(abs(dot(normalize(n), vMainLightDir.xyz)));
    output.colour = float4(0.45 + light * 0.55, 0.45 + light * 0.55, 0.45 + light * 0.55, 1.0);
    output.uv = input.uv;
    return output;
}
