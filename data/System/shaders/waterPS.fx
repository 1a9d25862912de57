// The water colour: the water texture (stage 0) mixed with the reflection
// (stage 2) looked up at the pixel's screen position, bent by the normal
// texture (stage 1); darkened under the cloud shadow (stage 4) and masked by
// the zone colour.

sampler2D sWater : register(s0);
sampler2D sNormal : register(s1);
sampler2D sReflection : register(s2);
sampler2D sClouds : register(s4);

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float4 screen : TEXCOORD2;
    float2 cloud : TEXCOORD3;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float3 normal = tex2D(sNormal, input.uv1).rgb * 2.0 - 1.0;
    float2 at = input.screen.xy / input.screen.w * float2(0.5, -0.5) + 0.5 + normal.xy * 0.015;
    float3 reflected = tex2D(sReflection, at).rgb;
    float3 water = tex2D(sWater, input.uv0).rgb;
    float3 colour = lerp(water, reflected, 0.6);
    float shade = 1.0 - 0.65 * tex2D(sClouds, input.cloud).a;
    return float4(colour * shade * input.colour.rgb, 1.0);
}
