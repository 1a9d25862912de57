// The water's edge: the water texture of stage 0 fading out toward the land.

sampler2D sWater : register(s0);

struct PS_INPUT
{
    float2 uv : TEXCOORD0;
    float2 edge : TEXCOORD1;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 water = tex2D(sWater, input.uv);
    return float4(water.rgb, water.a * saturate(input.edge.x));
}
