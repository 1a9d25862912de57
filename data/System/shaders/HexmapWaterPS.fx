// The water colour: the two layers of the water (stage 0) and arena water
// (stage 1) textures, tinted by the terrain texture (stage 2) and lit by the
// main light's highlight. REFLECTION adds the environment map (stage 3),
// BLEND crossfades it with the second map (stage 4) by vHelper.y, and
// REAL_REFLECTION takes the geometry service's reflection (stage 5) instead.

sampler2D sWater : register(s0);
sampler2D sArenaWater : register(s1);
sampler2D sTerrain : register(s2);
#ifdef REFLECTION
#ifdef REAL_REFLECTION
sampler2D sReflection : register(s5);
#else
samplerCUBE sEnvironment : register(s3);
#ifdef BLEND
samplerCUBE sEnvironment2 : register(s4);
#endif
#endif
#endif
float4 vMainLightDir;
float4 vMainLightColor;
float4 vHelper;

float4 ps_main(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float2 terrainUv : TEXCOORD2,
               float3 view : TEXCOORD3, float4 reflection : TEXCOORD4) : COLOR
{
    float4 water = (tex2D(sWater, uv0) + tex2D(sArenaWater, uv1)) * 0.5;
    water.rgb *= tex2D(sTerrain, saturate(terrainUv)).rgb;
    float3 v = normalize(view);
    float3 normal = normalize(float3((water.r - 0.5) * 0.2, 1.0, (water.g - 0.5) * 0.2));
    float3 h = normalize(v + vMainLightDir.xyz);
    float highlight = pow(saturate(dot(normal, h)), 32.0);
    float3 colour = water.rgb + vMainLightColor.rgb * highlight;
#ifdef REFLECTION
    float fresnel = 0.25 + 0.5 * (1.0 - saturate(dot(normal, v)));
#ifdef REAL_REFLECTION
    float3 mirrored = tex2Dproj(sReflection, reflection).rgb;
#else
    float3 direction = reflect(-v, normal);
    float3 mirrored = texCUBE(sEnvironment, direction).rgb;
#ifdef BLEND
    mirrored = lerp(mirrored, texCUBE(sEnvironment2, direction).rgb, vHelper.y);
#endif
#endif
    colour = lerp(colour, mirrored, fresnel);
#endif
    return float4(colour, water.a);
}
