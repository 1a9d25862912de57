// Shore foam: the foam texture of stage 0 faded with the distance from the
// shore.

sampler2D sFoam : register(s0);

struct PS_INPUT
{
    float2 uv : TEXCOORD0;
    float2 fade : TEXCOORD1;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 foam = tex2D(sFoam, input.uv);
    return float4(foam.rgb, foam.a * input.fade.x);
}
