// Sun beams: six vertices per beam, each carrying the beam's start and end
// points (in the object's space), its width, a corner index and its colour.
// The corner record (u, v, side, along) places the vertex at the start
// (along 1) or the end (along 0) of the beam and half the width to one side
// (side -1 or 1), across the beam and the line of sight, so the strip faces
// the camera. mWorldTranspose carries the points to the world,
// mWVPTranspose (view x projection) to the screen.

float4x4 mWVPTranspose;
float4x4 mWorldTranspose;
float4 vCameraPos;
float4 vCameraDir;
float4 vSpriteCorners[4];

struct VS_INPUT
{
    float3 start : TEXCOORD0;
    float3 end : TEXCOORD1;
    float width : TEXCOORD2;
    float4 corner : BLENDINDICES0;
    float4 colour : COLOR0;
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
    float4 c = vSpriteCorners[(int)input.corner.x];
    float3 a = mul(float4(input.start, 1.0), mWorldTranspose).xyz;
    float3 b = mul(float4(input.end, 1.0), mWorldTranspose).xyz;
    float3 p = lerp(b, a, c.w);
    float3 along = b - a;
    float3 sight = p - vCameraPos.xyz;
    float3 across = cross(along, sight);
    float size = length(across);
    across = size > 0.00001 ? across / size : vCameraDir.xyz;
    p = p + across * (c.z * input.width * 0.5);
    output.pos = mul(float4(p, 1.0), mWVPTranspose);
    output.colour = input.colour;
    output.uv = c.xy;
    return output;
}
