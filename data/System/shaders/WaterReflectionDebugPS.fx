// The water reflection target shown as it is (a debugging aid).

sampler2D sReflection : register(s0);

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(sReflection, uv);
}
