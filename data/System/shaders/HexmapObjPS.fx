// Pixel programs of the hex map. TILES: texture 0 is the paint set's tile
// atlas (terrain) or the object's texture; HEX_NODE: a hex-node surface, lit
// like the ground; BORDER: a border strip, colour 1 picks the blend case and
// texcoord 1 weighs it; BORDER_MULT: the border texture of stage 2 multiplies
// the ground. TILES_ALPHA_MASK, ALPHA_MASK, ALPHA_MASK2: alpha from the
// texture, cut at one half (ALPHA_MASK2: the mask is the light map's alpha).
// LIGHTMAP: stage 1 multiplies; BUMP (PARALLAX): the bump map of stage 5
// tilts the normal (and shifts the lookup); SHADOW: the shadow map of stage 7
// darkens, CLOUDS_SHADOW: the cloud texture of stage 6 too; UNDERGROUND: the
// colour is dimmed; SELF_ILLUMINATION: the texture's alpha lights it;
// SPECULAR, REFLECTION: a highlight and the environment cube of stage 9;
// NO_LIGHT: the texture as it is. Every program is multiplied by the fog of
// war of stage 4: black where the land was never seen, darkened where it is
// not seen now.

sampler2D sDiffuse : register(s0);
#if defined(LIGHTMAP) || defined(ALPHA_MASK2)
sampler2D sLightmap : register(s1);
#endif
#ifdef BORDER_MULT
sampler2D sBorder : register(s2);
#endif
#ifdef BUMP
sampler2D sBump : register(s5);
#endif
#ifdef CLOUDS_SHADOW
sampler2D sClouds : register(s6);
#endif
#ifdef SHADOW
sampler2D sShadow : register(s7);
#endif
#ifdef REFLECTION
samplerCUBE sEnvironment : register(s9);
#endif
sampler2D sFog : register(s4);

float4 vMainLightDir;
float4 vMainLightSpecular;

struct PS_INPUT
{
    float4 colour : COLOR0;
    float4 blend : COLOR1;
    float2 uv : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float4 shadow : TEXCOORD2;
    float3 normal : TEXCOORD3;
    float3 view : TEXCOORD4;
    float2 fogUv : TEXCOORD5;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float2 uv = input.uv;
    float3 normal = normalize(input.normal);
#ifdef BUMP
    float4 bump = tex2D(sBump, uv);
#ifdef PARALLAX
    uv += normalize(input.view).xz * (bump.a - 0.5) * 0.02;
    bump = tex2D(sBump, uv);
#endif
    normal = normalize(normal + float3(bump.x - 0.5, 0.0, bump.y - 0.5));
#endif
    float4 texel = tex2D(sDiffuse, uv);
    float3 colour = texel.rgb;
    float alpha = 1.0;
#if defined(TILES_ALPHA_MASK) || defined(ALPHA_MASK)
    alpha = texel.a;
    clip(alpha - 0.5);
#endif
#ifdef ALPHA_MASK2
    alpha = tex2D(sLightmap, input.uv1).a;
    clip(alpha - 0.5);
#endif
#ifdef LIGHTMAP
    colour *= tex2D(sLightmap, input.uv1).rgb * 2.0;
#endif
#ifndef NO_LIGHT
#ifdef BUMP
    colour *= input.colour.rgb * (0.75 + 0.25 * saturate(dot(normal, -vMainLightDir.xyz)));
#else
    colour *= input.colour.rgb;
#endif
#endif
#ifdef SELF_ILLUMINATION
    colour = lerp(colour, texel.rgb, texel.a);
#endif
#ifdef SHADOW
    float2 shadowUv = input.shadow.xy / max(input.shadow.w, 0.0001) * 0.5 + 0.5;
    colour *= lerp(0.6, 1.0, tex2D(sShadow, shadowUv).r);
#endif
#ifdef CLOUDS_SHADOW
    colour *= tex2D(sClouds, input.shadow.zw).rgb;
#endif
#ifdef SPECULAR
    float3 halfway = normalize(normalize(input.view) - vMainLightDir.xyz);
    colour += vMainLightSpecular.rgb * pow(saturate(dot(normal, halfway)), 16.0) * texel.a;
#endif
#ifdef REFLECTION
    colour += texCUBE(sEnvironment, reflect(-normalize(input.view), normal)).rgb * 0.25;
#endif
#ifdef UNDERGROUND
    // Objects underground are drawn at half light.
    colour *= 0.5;
#endif
#ifdef BORDER
    // Colour 1 picks the case: red one side's own blend, green two corners,
    // blue a corner and the side, alpha all three; texcoord 1 is the weight.
    float weight = saturate(1.0 - max(input.uv1.x, input.uv1.y));
    float4 cases = input.blend;
    weight *= cases.r + cases.g * 0.5 + cases.b * 0.75 + cases.a;
    alpha = saturate(weight);
#endif
#ifdef BORDER_MULT
    colour *= tex2D(sBorder, input.uv1).rgb;
#endif
#ifdef HEX_NODE
    colour = saturate(colour);
#endif
    // Past the centres of the outer cells the fog is read at the edge.
    colour *= tex2D(sFog, saturate(input.fogUv)).rgb;
    return float4(colour, alpha * input.colour.a);
}
