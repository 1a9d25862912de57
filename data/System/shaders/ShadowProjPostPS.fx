// A projected shadow's texture as a darkening by its alpha.

float4 vShadowColor;
sampler2D sShadow : register(s0);

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float a = tex2D(sShadow, uv).a * vShadowColor.a;
    return float4(vShadowColor.rgb, a);
}
