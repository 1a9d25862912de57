// Static model meshes: placed by WORLDVIEWPROJECTION, lit by a fixed light,
// textured by TEX0.

float4x4 mWorldViewProj : WORLDVIEWPROJECTION;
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

VS_OUTPUT vs_static(float3 pos : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0)
{
    VS_OUTPUT output;
    output.pos = mul(float4(pos, 1.0), mWorldViewProj);
    output.uv = uv;
    output.light = 0.3 + 0.7 * abs(dot(normalize(normal), normalize(float3(-0.4, 0.5, -0.8))));
    return output;
}

float4 ps_static(float2 uv : TEXCOORD0, float light : TEXCOORD1) : COLOR
{
    float4 texel = tex2D(sDiffuse, uv);
    return float4(texel.rgb * light, 1.0);
}

technique plain
{
    pass p0
    {
        VertexShader = compile vs_2_0 vs_static();
        PixelShader = compile ps_2_0 ps_static();
        ZEnable = true;
        CullMode = None;
    }
}
