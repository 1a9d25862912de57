// Particle sprites under the fog of war: the sprite of stage 0 times the
// vertex colour, darkened by the planar fog map of stage 1.

sampler2D sSprite : register(s0);
sampler2D sPlanar : register(s1);

float4 ps_main(float4 colour : COLOR0, float2 uv : TEXCOORD0, float2 planar : TEXCOORD1) : COLOR
{
    float4 result = tex2D(sSprite, uv) * colour;
#ifdef PLANAR_MAP
    result.rgb *= tex2D(sPlanar, planar).rgb;
#endif
    return result;
}
