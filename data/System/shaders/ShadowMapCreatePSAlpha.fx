// The shadow map's pixels of alpha-tested casters: as ShadowMapCreatePS, but
// texels of the stage-0 texture with alpha below one half cast no shadow.

sampler2D sTexture : register(s0);

float4 ps_main(float2 depth : TEXCOORD0, float2 uv : TEXCOORD1) : COLOR
{
    clip(tex2D(sTexture, uv).a - 0.5);
    float d = saturate(depth.x) * 127.99;
    float whole = floor(d);
    return float4(1.0, d - whole, (whole + 0.5) / 128.0, 1.0);
}
