// The glow's bright pass: four samples of the frame at the half-texel
// offsets of c2, each cut by the threshold c1 and weighted by the quarter
// strength c0.

sampler2D sFrame : register(s0);
float4 vStrength : register(c0);
float4 vThreshold : register(c1);
float4 vOffsets : register(c2);

float4 Bright(float2 uv)
{
    return max(tex2D(sFrame, uv) - vThreshold, 0.0) * vStrength;
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float4 sum = Bright(uv + vOffsets.xy) + Bright(uv - vOffsets.xy);
    sum += Bright(uv + vOffsets.zw) + Bright(uv - vOffsets.zw);
    return float4(sum.rgb, 1.0);
}
