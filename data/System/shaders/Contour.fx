// The contour pass. BLUR: four taps on each side of the pixel at vOffsets
// (across or down) of the stage-0 mask's alpha; the colour keeps the pixel's
// own, so after both blurs it still tells the object's pixels from the rest.
// DRAW: the blurred mask as a glow of vgColor, flickering with the noise
// textures (stages 1 and 2) by vHelper.z; with MASK only the object's own
// pixels pass (for the stencil), however thin the object is.

sampler2D sSource : register(s0);
sampler2D sPermutation : register(s1);
sampler2D sGradient : register(s2);
float4 vOffsets[4];
float4 vgColor;
float4 vHelper;

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
#ifdef BLUR
    float4 centre = tex2D(sSource, uv);
    float sum = centre.a * 0.2;
    sum += (tex2D(sSource, uv + vOffsets[0].xy).a + tex2D(sSource, uv - vOffsets[0].xy).a) * 0.16;
    sum += (tex2D(sSource, uv + vOffsets[1].xy).a + tex2D(sSource, uv - vOffsets[1].xy).a) * 0.12;
    sum += (tex2D(sSource, uv + vOffsets[2].xy).a + tex2D(sSource, uv - vOffsets[2].xy).a) * 0.08;
    sum += (tex2D(sSource, uv + vOffsets[3].xy).a + tex2D(sSource, uv - vOffsets[3].xy).a) * 0.04;
    return float4(centre.rgb, sum);
#else
    float4 source = tex2D(sSource, uv);
    float mask = source.a;
#ifdef MASK
    clip(source.r - 0.5);
    return float4(0.0, 0.0, 0.0, 0.0);
#else
    float2 noiseUv = uv * vHelper.xy + float2(vHelper.z, vHelper.z * 0.5) / 256.0;
    float noise = tex2D(sPermutation, noiseUv).r * 0.5 + tex2D(sGradient, noiseUv * 0.5).r * 0.5;
    float glow = saturate(mask * 4.0) * (0.75 + 0.25 * noise);
    return float4(vgColor.rgb, vgColor.a * glow);
#endif
#endif
}
