// The spell line's distortion: the scene copy (stage 1) looked up where the pixel lies on the
// screen, pushed aside by the distortion texture (stage 0, red and green around 0.5) as strongly
// as the line's alpha says.

sampler2D sDistortion : register(s0);
sampler2D sScene : register(s1);

float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0, float4 screen : TEXCOORD1) : COLOR0
{
    float2 at = screen.xy / screen.w * float2(0.5, -0.5) + 0.5;
    float2 push = (tex2D(sDistortion, uv).rg - 0.5) * 0.08 * color.a;
    return float4(tex2D(sScene, at + push).rgb, 1.0);
}
