// The glow halo's softening: five taps across and down at the spread of
// vTexSize.x, the picture's alpha scaled by vTexSize.z.

sampler2D sPicture : register(s0);
float4 vTexSize;

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float d = vTexSize.x;
    float4 sum = tex2D(sPicture, uv) * 0.4;
    sum += (tex2D(sPicture, uv + float2(d, 0.0)) + tex2D(sPicture, uv - float2(d, 0.0))) * 0.15;
    sum += (tex2D(sPicture, uv + float2(0.0, d)) + tex2D(sPicture, uv - float2(0.0, d))) * 0.15;
    return float4(sum.rgb, sum.a * vTexSize.z);
}
