// The grayscale mode: the texture of stage 0 times the diffuse colour, moved
// towards its luminance by vGrayscaleFactors.x (0 keeps the colour, 1 is
// fully gray).

float4 vGrayscaleFactors;
sampler2D sTexture : register(s0);

float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    float4 texel = tex2D(sTexture, uv) * color;
    float gray = dot(texel.rgb, float3(0.299, 0.587, 0.114));
    return float4(lerp(texel.rgb, float3(gray, gray, gray), vGrayscaleFactors.x), texel.a);
}
