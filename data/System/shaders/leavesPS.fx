// Leaf pixels: the leaf atlas of stage 0 times the vertex colour; the
// technique's alpha test cuts the card round the leaf.

sampler2D sLeaves : register(s0);

float4 ps_main(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    float4 texel = tex2D(sLeaves, uv);
    return float4(texel.rgb * colour.rgb, texel.a * colour.a);
}
