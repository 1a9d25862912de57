// Difract by the normal: the screen copy of stage 1 moved along the view
// normal by vHelper.z; vHelper.xy is one texel of the copy.

sampler2D sScreen : register(s1);
float4 vHelper;

float4 ps_main(float2 uv : TEXCOORD0, float4 screen : TEXCOORD1, float3 normal : TEXCOORD2) : COLOR
{
    float2 at = screen.xy / screen.w * float2(0.5, -0.5) + 0.5 + vHelper.xy * 0.5;
    return float4(tex2D(sScreen, at + normal.xy * vHelper.z).rgb, 1.0);
}
