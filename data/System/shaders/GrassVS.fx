// Grass blades: every blade is four corners of a camera-facing sprite. The
// blade's vertex carries its place on the map plane, its width and height
// (of the largest sprite), the random bytes of its idle sway, its tilt, its
// move direction and atlas cell, and the time its impulse reaches it.
// COLOR0 arrives as (width, spare, move amplitude, height), COLOR1 as
// (deviation direction, deviation period, deviation amplitude, move
// deviation period); BLENDINDICES as (corner, tilt, move direction, cell).

float4x4 mWVPTranspose;
float4 vCameraPos;
// 1 / fade band, 1 / (visibility distance x fade band), bend scale.
float4 vDist;
// Wind direction on the plane.
float4 vDir;
// 1 / map width and 1 / map depth in world units: the fog texture's scale.
float4 vTerrainData;
float4 vColor;
float4 vPointLightPos;
float4 vPointLightColor;
// Grass time, 1 / moving time, impulse phase, shake phase.
float4 vSpriteMoveTime;
// Corners 0..3 as (0, 0, x, y); then (1 / DivX, 1 / DivY, maxW, maxH).
float4 vSpriteCorners[5];
float4 vSpriteAxisHor[32];
float4 vSpriteAxisVer[32];
float4 vSpriteMoveDirection[24];
// Per atlas cell: left, top, width, height in atlas-cell units.
float4 vSpriteTextureRectangles[64];

struct VS_INPUT
{
    float2 place : TEXCOORD0;
    float4 size : COLOR0;
    float4 deviation : COLOR1;
    float4 index : BLENDINDICES;
    float impulse : TEXCOORD1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float2 fog : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    int corner = int(input.index.x + 0.5);
    int tilt = int(input.index.y + 0.5);
    int direction = int(input.index.z + 0.5);
    int cell = int(input.index.w + 0.5);
    float2 at = vSpriteCorners[corner].zw;
    float width = input.size.x * vSpriteCorners[4].z;
    float height = input.size.w * vSpriteCorners[4].w;
    float3 base = float3(input.place.x, 0.0, input.place.y);

    // Idle sway along the wind, each blade on its own phase and strength.
    float phase = vSpriteMoveTime.w + input.deviation.y;
    float sway = sin(6.2831853 * phase) * (0.03 + 0.05 * input.deviation.z);
    float3 bend = vDir.xyz * sway;
    // An impulse bends the blade along its move direction for the moving
    // time after it arrives; before that the blade stands still.
    float since = vSpriteMoveTime.x - input.impulse;
    float left = saturate(1.0 - since * vSpriteMoveTime.y);
    float active = since >= 0.0 ? left : 0.0;
    float wobble = cos(since * (4.0 + 4.0 * input.deviation.w));
    bend += vSpriteMoveDirection[direction].xyz * (input.size.z * vDist.z * active * (0.6 + 0.4 * wobble));

    float3 world = base + vSpriteAxisHor[tilt].xyz * ((at.x - 0.5) * width) +
                   (vSpriteAxisVer[tilt].xyz + bend) * (at.y * height);
    output.pos = mul(float4(world, 1.0), mWVPTranspose);

    float4 rect = vSpriteTextureRectangles[cell];
    float2 uv = float2(rect.x + at.x * rect.z, rect.y + (1.0 - at.y) * rect.w);
    output.uv = uv * vSpriteCorners[4].xy;

    float distance = length(base - vCameraPos.xyz);
    float fade = saturate(vDist.x - distance * vDist.y);
    float shade = 0.75 + 0.25 * at.y;
    output.colour = float4(vColor.rgb * shade, fade);
    output.fog = base.xz * vTerrainData.xy;
    return output;
}
