// The wakes' foam quads: the quad corner (x, z) lies on the plane that
// mWVPTranspose lifts to the wake height; the colour's green and red bytes
// carry the corner's foam coordinate, its alpha the point's opacity, and
// TEXCOORD1 the point's age over its lifetime. The fog coordinate spans the
// map (vTerrainData).

float4x4 mWVPTranspose;
float4 vTerrainData;

struct VS_INPUT
{
    float2 position : TEXCOORD0;
    float4 colour : COLOR0;
    float age : TEXCOORD1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float2 fogUv : TEXCOORD1;
    float opacity : TEXCOORD2;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 world = float4(input.position.x, 0.0, input.position.y, 1.0);
    output.pos = mul(world, mWVPTranspose);
    output.uv = float2(input.colour.g, input.colour.r);
    output.fogUv = world.xz * vTerrainData.xy;
    // Fades in quickly behind the ship and out over the rest of its life.
    float age = saturate(input.age);
    output.opacity = input.colour.a * saturate(age * 8.0) * (1.0 - age);
    return output;
}
