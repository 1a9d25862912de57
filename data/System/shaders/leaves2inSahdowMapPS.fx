// Shadow-map pixels of leaf cards: texels of the leaf atlas with alpha
// below one half cast no shadow; the depth is packed as ShadowMapCreatePS
// packs it.

sampler2D sLeaves : register(s0);

float4 ps_main(float2 depth : TEXCOORD0, float2 uv : TEXCOORD1) : COLOR
{
    clip(tex2D(sLeaves, uv).a - 0.5);
    float d = saturate(depth.x) * 127.99;
    float whole = floor(d);
    return float4(1.0, d - whole, (whole + 0.5) / 128.0, 1.0);
}
