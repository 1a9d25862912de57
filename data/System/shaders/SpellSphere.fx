// Spell spheres: the unit-sphere vertex scaled by the radius (vHelper.x) and
// placed by mWVPTranspose; the colour is vSphereColor with the alpha of
// vHelper.z, faded toward the rim as far as the alpha radius (vHelper.y)
// asks, the rim being where the surface turns away from vDir.

float4x4 mWVPTranspose;
float4 vHelper;
float4 vSphereColor;
float4 vDir;

struct VS_INPUT
{
    float3 pos : POSITION;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos * vHelper.x, 1.0), mWVPTranspose);
    float facing = abs(dot(input.pos, normalize(vDir.xyz)));
    float alpha = vHelper.z * lerp(1.0, facing, saturate(vHelper.y));
    output.color = float4(vSphereColor.rgb, saturate(alpha));
    output.uv = input.uv;
    return output;
}
