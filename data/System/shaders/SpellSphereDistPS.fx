// Refracting spell spheres: the scene copy of stage 1 seen through the
// sphere, pushed toward its rim by the surface direction as strongly as the
// sphere's alpha says, tinted by its colour and lightly by its own texture
// (stage 0).

sampler2D sTexture : register(s0);
sampler2D sScene : register(s1);

float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0, float4 screen : TEXCOORD1,
               float3 normal : TEXCOORD2) : COLOR0
{
    float2 at = screen.xy / screen.w * float2(0.5, -0.5) + 0.5;
    float2 push = normal.xy * float2(0.06, -0.06) * color.a;
    float3 scene = tex2D(sScene, at + push).rgb;
    float3 tint = lerp(float3(1.0, 1.0, 1.0), color.rgb * tex2D(sTexture, uv).rgb, 0.3);
    return float4(scene * tint, 1.0);
}
