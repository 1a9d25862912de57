// Hex-map objects drawn one by one in the special passes. SHADOW: into the
// shadow map (depth in uv2.x); CONTOUR: as the contour mask. ALPHA: texels
// with alpha below one half are left out. COLOR_ADD and COLOR_MIN: the mask
// of objects drawn additively or by the darker colour.

sampler2D sTexture : register(s0);

float4 ps_main(float2 uv : TEXCOORD0, float2 depth : TEXCOORD1) : COLOR
{
    float4 texel = tex2D(sTexture, uv);
#ifdef ALPHA
    clip(texel.a - 0.5);
#endif
#ifdef SHADOW
    float d = saturate(depth.x) * 127.99;
    float whole = floor(d);
    return float4(1.0, d - whole, (whole + 0.5) / 128.0, 1.0);
#else
#ifdef COLOR_ADD
    return float4(1.0, 1.0, 1.0, dot(texel.rgb, float3(0.333, 0.333, 0.334)));
#elif defined(COLOR_MIN)
    return float4(1.0, 1.0, 1.0, 1.0 - dot(texel.rgb, float3(0.333, 0.333, 0.334)));
#else
    return float4(1.0, 1.0, 1.0, 1.0);
#endif
#endif
}
