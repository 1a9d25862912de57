// Shock-wave rings, pixel side. DIFRACTION: the scene copy of stage 1 looked
// up where the pixel lies on the screen, pushed aside by a ripple across the
// band as strongly as the ring's alpha and its texture's alpha say.
// PLANAR_MAP: the ring texture (stage 0) times the vertex colour, darkened by
// the fog-of-war map of stage 2; X2 doubles the colour for the second of the
// two blended layers.

sampler2D sRing : register(s0);
#ifdef DIFRACTION
sampler2D sScene : register(s1);
#endif
#ifdef PLANAR_MAP
sampler2D sFog : register(s2);
#endif

float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0, float4 extra : TEXCOORD1) : COLOR0
{
#ifdef DIFRACTION
    float2 at = extra.xy / extra.w * float2(0.5, -0.5) + 0.5;
    float strength = color.a * tex2D(sRing, uv).a;
    float2 push = float2(sin(uv.y * 12.566371 + uv.x * 6.2831855), cos(uv.y * 12.566371)) * 0.04 * strength;
    return float4(tex2D(sScene, at + push).rgb, 1.0);
#else
    float4 ring = tex2D(sRing, uv) * color;
#ifdef X2
    ring.rgb = ring.rgb * 2.0;
#endif
    float fog = tex2D(sFog, extra.xy).r;
    return float4(ring.rgb * fog, ring.a);
#endif
}
