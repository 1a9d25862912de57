// Four weighted taps of the glow's blur: offsets in c0 (taps 0 and 1) and
// c2 (taps 2 and 3), weights in c1.

sampler2D sSource : register(s0);
float4 vOffsets01 : register(c0);
float4 vWeights : register(c1);
float4 vOffsets23 : register(c2);

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float4 sum = tex2D(sSource, uv + vOffsets01.xy) * vWeights.x;
    sum += tex2D(sSource, uv + vOffsets01.zw) * vWeights.y;
    sum += tex2D(sSource, uv + vOffsets23.xy) * vWeights.z;
    sum += tex2D(sSource, uv + vOffsets23.zw) * vWeights.w;
    return float4(sum.rgb, 1.0);
}
