// Morph model meshes: stream 0 carries frame A (position and normal) with the
// texture coordinates, stream 1 frame B; the shared animation phase
// (ANIMPARAM.x) blends from A to B. Lit by a fixed light from the viewer's
// upper left, textured by TEX0.

float4x4 mWorldViewProj : WORLDVIEWPROJECTION;
float4 vAnim : ANIMPARAM;
texture tDiffuse : TEX0;

sampler2D sDiffuse = sampler_state
{
    Texture = <tDiffuse>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float light : TEXCOORD1;
};

VS_OUTPUT vs_morph(float3 posA : POSITION0, float3 normalA : NORMAL0, float2 uv : TEXCOORD0,
                   float3 posB : POSITION1, float3 normalB : NORMAL1)
{
    VS_OUTPUT output;
    float3 p = lerp(posA, posB, vAnim.x);
    float3 n = normalize(lerp(normalA, normalB, vAnim.x));
    output.pos = mul(float4(p, 1.0), mWorldViewProj);
    output.uv = uv;
    output.light = 0.3 + 0.7 * abs(dot(n, normalize(float3(-0.4, 0.5, -0.8))));
    return output;
}

float4 ps_morph(float2 uv : TEXCOORD0, float light : TEXCOORD1) : COLOR
{
    float4 texel = tex2D(sDiffuse, uv);
    return float4(texel.rgb * light, 1.0);
}

technique morph
{
    pass p0
    {
        VertexShader = compile vs_2_0 vs_morph();
        PixelShader = compile ps_2_0 ps_morph();
        ZEnable = true;
        CullMode = None;
    }
}
