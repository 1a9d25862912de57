// The environment behind the water reflection: a screen quad whose corners
// (TEXCOORD1, -1..1) are the clip-space position and whose directions
// (TEXCOORD0) look up the environment maps.

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float3 direction : TEXCOORD0;
};

VS_OUTPUT vs_main(float3 direction : TEXCOORD0, float2 corner : TEXCOORD1)
{
    VS_OUTPUT output;
    output.pos = float4(corner.x, corner.y, 1.0, 1.0);
    output.direction = direction;
    return output;
}
