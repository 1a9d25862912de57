// Shadow-map lookups: a world position into the shadow map's texture space
// through mShadowTranspose, and the lit fraction from the map's depth
// (vShadowMapping: x depth bias, y texel size; one sample or four).
#ifndef SHADOW_SHADER_HELPERS_H
#define SHADOW_SHADER_HELPERS_H

float4x4 mShadowTranspose;
float4 vShadowMapping;
float4 vShadowColor;

float4 ShadowMapPosition(float4 worldPos)
{
    return mul(mShadowTranspose, worldPos);
}

float ShadowLit(sampler2D shadowMap, float4 shadowPos)
{
    float2 uv = shadowPos.xy / shadowPos.w;
    float depth = shadowPos.z / shadowPos.w - vShadowMapping.x;
    return tex2D(shadowMap, uv).r < depth ? 0.0 : 1.0;
}

float ShadowLitSoft(sampler2D shadowMap, float4 shadowPos)
{
    float2 uv = shadowPos.xy / shadowPos.w;
    float depth = shadowPos.z / shadowPos.w - vShadowMapping.x;
    float step = vShadowMapping.y;
    float lit = 0.0;
    lit += tex2D(shadowMap, uv + float2(-step, -step)).r < depth ? 0.0 : 0.25;
    lit += tex2D(shadowMap, uv + float2(step, -step)).r < depth ? 0.0 : 0.25;
    lit += tex2D(shadowMap, uv + float2(-step, step)).r < depth ? 0.0 : 0.25;
    lit += tex2D(shadowMap, uv + float2(step, step)).r < depth ? 0.0 : 0.25;
    return lit;
}

float3 ShadowColour(float3 colour, float lit)
{
    return lerp(colour * vShadowColor.rgb, colour, lit);
}

#endif
