// Leaf cards of the branching tree. Each corner carries its offset (x, y)
// and the card's angle, the leaf's centre (object space) with its colour,
// and the atlas coordinates. The card opens round its centre in the camera
// plane: the offset, turned by the angle and a sway driven by vDist.x, is
// taken back into the world by mInvViewTranspose.

float4x4 mViewTranspose;
float4x4 mProjTranspose;
float4x4 mInvViewTranspose;
float4 vDist;

struct VS_INPUT
{
    float3 corner : POSITION;
    float3 normal : NORMAL0;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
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
    float angle = input.corner.z + sin(vDist.x + input.corner.z * 3.0) * vDist.y * 2.0;
    float c = cos(angle);
    float s = sin(angle);
    float2 offset = float2(input.corner.x * c - input.corner.y * s, input.corner.x * s + input.corner.y * c);
    float4 side = mul(float4(offset, 0.0, 0.0), mInvViewTranspose);
    float4 view = mul(float4(input.normal + side.xyz, 1.0), mViewTranspose);
    output.pos = mul(view, mProjTranspose);
    output.colour = input.colour;
    output.uv = input.uv;
    return output;
}
