// Difract by a texture: the red and green of the stage 2 texture move the
// screen copy of stage 1, masked by the alpha of stage 0.

sampler2D sMask : register(s0);
sampler2D sScreen : register(s1);
sampler2D sOffsets : register(s2);
float4 vHelper;

float4 ps_main(float2 uv : TEXCOORD0, float4 screen : TEXCOORD1, float3 normal : TEXCOORD2) : COLOR
{
    float2 at = screen.xy / screen.w * float2(0.5, -0.5) + 0.5 + vHelper.xy * 0.5;
    float2 offset = (tex2D(sOffsets, uv).rg * 2.0 - 1.0) * vHelper.z * tex2D(sMask, uv).a;
    return float4(tex2D(sScreen, at + offset).rgb, 1.0);
}
