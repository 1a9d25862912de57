// Bark and twig pictures: the stage-0 texture times the vertex shade, its
// alpha kept for the technique's alpha test.

sampler2D sBark : register(s0);

float4 ps_main(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    float4 texel = tex2D(sBark, uv);
    return float4(texel.rgb * colour.rgb, texel.a);
}
