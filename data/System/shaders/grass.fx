// Grass sprites of a grass field: every item is four corners round its foot.
// The corner offset (x across, y up) is laid in the camera plane across the
// view (the camera's right axis from mInvViewTranspose) and straight up, so a
// tuft stands upright from every angle; the top sways with the time in
// vDist.z, and the sprite fades out over the last fifth of the distance in
// vDist.y. POSITION holds the corner, TEXCOORD0 the foot, TEXCOORD1 the uv.

float4x4 mViewTranspose;
float4x4 mProjTranspose;
float4x4 mInvViewTranspose;
float4 vCamPos;
float4 vDist;

struct VS_INPUT
{
    float3 corner : POSITION;
    float4 foot : TEXCOORD0;
    float2 uv : TEXCOORD1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float3 right = mul(float4(1.0, 0.0, 0.0, 0.0), mInvViewTranspose).xyz;
    right = normalize(float3(right.x, 0.0, right.z) + float3(0.0001, 0.0, 0.0));
    float phase = vDist.z * 1.7 + input.foot.x * 0.61 + input.foot.z * 0.37;
    float sway = sin(phase) * 0.06 * input.corner.y;
    float3 world = input.foot.xyz + right * (input.corner.x + sway) + float3(0.0, input.corner.y, 0.0);
    float4 view = mul(float4(world, 1.0), mViewTranspose);
    output.pos = mul(view, mProjTranspose);
    float distance = length(input.foot.xyz - vCamPos.xyz);
    float band = max(vDist.y * 0.2, 0.001);
    float fade = saturate((vDist.y - distance) / band);
    float shade = 0.7 + 0.3 * saturate(input.corner.y);
    output.colour = float4(shade, shade, shade, fade);
    output.uv = input.uv;
    return output;
}
