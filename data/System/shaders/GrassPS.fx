// Grass blades: the atlas texel of stage 0 in the vertex colour, faded out
// with distance; texels that are nearly transparent are dropped. With
// SELF_ILLUMINATION the extension texture of stage 4 glows on top. The fog of
// war of stage 1 darkens the blades as it darkens the ground.

sampler2D sAtlas : register(s0);
sampler2D sFog : register(s1);
#if defined(SELF_ILLUMINATION)
sampler2D sGlow : register(s4);
#endif

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float2 fog : TEXCOORD1;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 texel = tex2D(sAtlas, input.uv);
    float alpha = texel.a * input.colour.a;
    clip(alpha - 0.3);
    float3 colour = texel.rgb * input.colour.rgb;
#if defined(SELF_ILLUMINATION)
    colour += tex2D(sGlow, input.uv).rgb;
#endif
    colour *= tex2D(sFog, saturate(input.fog)).rgb;
    return float4(colour, alpha);
}
