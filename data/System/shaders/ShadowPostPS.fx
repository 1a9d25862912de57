// The shadow map read back as a shadow colour over the screen: shadowed
// texels darken by vShadowColor, lit ones stay white.

float4 vShadowColor;
sampler2D sShadowMap : register(s0);

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float lit = tex2D(sShadowMap, uv).r;
    return float4(lerp(vShadowColor.rgb, float3(1.0, 1.0, 1.0), lit), 1.0);
}
