// The move-area overlay's node colour: the node texture of stage 1 times the
// vertex colour, lit by the ornament of stage 2.

sampler2D sNode : register(s1);
sampler2D sOrnament : register(s2);

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float2 ornament : TEXCOORD1;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 node = tex2D(sNode, input.uv);
    float4 ornament = tex2D(sOrnament, input.ornament);
    return float4(node.rgb * input.colour.rgb * (0.75 + 0.25 * ornament.rgb), node.a * input.colour.a);
}
