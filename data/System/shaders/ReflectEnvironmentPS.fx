// The two environment maps blended by vHelper.x, looked up by the direction
// turned into sphere coordinates.

float4 vHelper;
sampler2D sEnvironment0 : register(s0);
sampler2D sEnvironment1 : register(s1);

float4 ps_main(float3 direction : TEXCOORD0) : COLOR
{
    float3 d = normalize(direction);
    float2 uv = float2(0.5 + 0.5 * d.x, 0.5 - 0.5 * d.y);
    return lerp(tex2D(sEnvironment0, uv), tex2D(sEnvironment1, uv), vHelper.x);
}
