// The sample effect: every parameter semantic the effect material sets, a
// lit and textured one-pass technique "plain" and a "twopass" technique that
// adds a rim of the main light's colour in a second, additive pass.

texture tDiffuse : TEX0;
texture tDetail : TEX1;
texture tMask : TEX2;
texture tShadow : SHADOWMAP;

float4x4 mShadow : SHADOWTRANSPOSE;
float4x4 mBones[4] : BONESMATRIX;
float4x4 mViewProj : mViewProjTranspose;
float4x4 mWorldViewProj : WORLDVIEWPROJECTION;
float4 vLightDir : VMAINLIGHTDIR;
float4 vLightDiffuse : VMAINLIGHTDIFFUSE;
float4 vLightAmbient : VMAINLIGHTAMBIENT;
float4 vLightPos : VMAINLIGHTPOS;
float4 vTime : TIME;
float4 vEye : VEYE;
float4x4 mWorld : WORLD;
float4x4 mWorldView : WORLDVIEW;
float4x4 mWorldInverse : WORLDINVERSE;
float4x4 mView : VIEW;
float4x4 mWorldViewIT : WORLDVIEWIT;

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
    float3 normal : TEXCOORD1;
};

VS_OUTPUT vs_lit(float3 pos : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0)
{
    VS_OUTPUT output;
    output.pos = mul(float4(pos, 1.0), mWorldViewProj);
    output.uv = uv;
    output.normal = normal;
    return output;
}

float4 ps_lit(float2 uv : TEXCOORD0, float3 normal : TEXCOORD1) : COLOR
{
    float light = saturate(dot(normalize(normal), -vLightDir.xyz));
    float4 texel = tex2D(sDiffuse, uv);
    return float4(texel.rgb * (vLightAmbient.rgb + vLightDiffuse.rgb * light), texel.a);
}

float4 ps_rim(float2 uv : TEXCOORD0, float3 normal : TEXCOORD1) : COLOR
{
    float rim = 1.0 - saturate(abs(normalize(normal).y));
    return float4(vLightDiffuse.rgb * rim * (0.5 + 0.5 * sin(vTime.x)), 1.0);
}

technique plain
{
    pass p0
    {
        VertexShader = compile vs_2_0 vs_lit();
        PixelShader = compile ps_2_0 ps_lit();
        ZEnable = true;
        CullMode = None;
    }
}

technique twopass
{
    pass p0
    {
        VertexShader = compile vs_2_0 vs_lit();
        PixelShader = compile ps_2_0 ps_lit();
        CullMode = None;
    }
    pass p1
    {
        VertexShader = compile vs_2_0 vs_lit();
        PixelShader = compile ps_2_0 ps_rim();
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        ZWriteEnable = false;
    }
}
