// The minimap's selected area: each corner comes as (x, z) on the ground
// plane, is carried through the view and projection of the camera above the
// map, and takes the area colour.

float4x4 mViewProjTranspose : register(c9);
float4 vAreaColor : register(c91);

struct VS_INPUT
{
    float2 ground : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.ground.x, 0.0, input.ground.y, 1.0), mViewProjTranspose);
    output.colour = vAreaColor;
    return output;
}
