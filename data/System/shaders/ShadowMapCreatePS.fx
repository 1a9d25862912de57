// The shadow map's pixels: the depth from the shadow camera (uv.x, 0 at the
// camera, 1 at the depth range) kept as a whole part in blue (128 steps) and
// the fraction in green, white elsewhere.

float4 ps_main(float2 depth : TEXCOORD0) : COLOR
{
    float d = saturate(depth.x) * 127.99;
    float whole = floor(d);
    return float4(1.0, d - whole, (whole + 0.5) / 128.0, 1.0);
}
