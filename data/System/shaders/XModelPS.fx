// Pixel programs of the model uber-shader. The first define is the mode:
// EMPTY_DEFINE (opaque) or TRANSPARENT (alpha from vTransparent). MUL2X,
// MUL3X: the lit colour doubled or tripled; TEXTURE_ALPHA: the texture's
// alpha kept; SPECULAR and REFLECTION: a highlight of the main light and the
// environment cube of stage 9; LIGHTMAP, ADD_LIGHTMAP, BLEND_LIGHTMAP,
// ADDMASK_LIGHTMAP: stage 1 multiplies, adds, blends by its alpha or adds
// masked by the texture's alpha; OPAQUE: alpha 1; NO_LIGHT: the texture as
// it is. Variants: GHOST, FADE, POINT_LIGHTS1 (the main light),
// SELF_ILLUMINATION, and ONLY_ALPHA for objects drawn only into alpha.

sampler2D sDiffuse : register(s0);
#if defined(LIGHTMAP) || defined(ADD_LIGHTMAP) || defined(BLEND_LIGHTMAP) || defined(ADDMASK_LIGHTMAP)
#define USES_LIGHTMAP
sampler2D sLightmap : register(s1);
#endif
#ifdef REFLECTION
samplerCUBE sEnvironment : register(s9);
#endif

float4 vGlobalAmbientColor;
#ifdef POINT_LIGHTS1
float4 vMainLightDir;
float4 vMainLightColor;
#ifdef SPECULAR
float4 vMainLightSpecular;
#endif
#endif
#if defined(TRANSPARENT) || defined(FADE)
float4 vTransparent;
#endif

struct PS_INPUT
{
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float2 uv2 : TEXCOORD1;
    float3 normal : TEXCOORD2;
    float3 view : TEXCOORD3;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 texel = tex2D(sDiffuse, input.uv);
#ifdef ONLY_ALPHA
    return float4(0.0, 0.0, 0.0, texel.a);
#else
    float3 normal = normalize(input.normal);
    float3 colour = texel.rgb;
#ifndef NO_LIGHT
    float3 light = vGlobalAmbientColor.rgb;
#ifdef POINT_LIGHTS1
    light += vMainLightColor.rgb * saturate(dot(normal, vMainLightDir.xyz));
#endif
#ifdef SELF_ILLUMINATION
    light = max(light, float3(texel.a, texel.a, texel.a));
#endif
    colour *= light;
#endif
#ifdef MUL2X
    colour *= 2.0;
#endif
#ifdef MUL3X
    colour *= 3.0;
#endif
#ifdef USES_LIGHTMAP
    float4 lightmap = tex2D(sLightmap, input.uv2);
#if defined(ADD_LIGHTMAP)
    colour += lightmap.rgb;
#elif defined(BLEND_LIGHTMAP)
    colour = lerp(colour, lightmap.rgb, lightmap.a);
#elif defined(ADDMASK_LIGHTMAP)
    colour += lightmap.rgb * texel.a;
#else
    colour *= lightmap.rgb * 2.0;
#endif
#endif
#if defined(SPECULAR) && defined(POINT_LIGHTS1)
    float3 halfway = normalize(vMainLightDir.xyz + normalize(input.view));
    colour += vMainLightSpecular.rgb * pow(saturate(dot(normal, halfway)), 16.0) * texel.a;
#endif
#ifdef REFLECTION
    float3 reflected = reflect(-normalize(input.view), normal);
    colour += texCUBE(sEnvironment, reflected).rgb * texel.a;
#endif
    float alpha = 1.0;
#ifdef TEXTURE_ALPHA
    alpha = texel.a;
#endif
#ifdef TRANSPARENT
    alpha *= vTransparent.x;
#endif
#ifdef FADE
    alpha *= vTransparent.x;
#endif
#ifdef GHOST
    alpha *= input.color.a;
#endif
#ifdef OPAQUE
    alpha = 1.0;
#endif
    return float4(colour, alpha);
#endif
}
