// Rain drops: a line list, two vertices per drop sharing its phase and speed
// (drop.x and drop.y); end.x is the vertex's place along the streak (0 at the
// top, 1 at the bottom) and end.z its sideways trail. Each drop falls through
// twelve units at half its speed in units a second, starting at its phase of
// the fall, and starts again at the top; the lower vertex trails a little to
// the side. mFixedTransform holds the transpose of world x view x projection;
// vAnim.x is the time in seconds.

float4x4 mFixedTransform;
float4 vAnim;

struct VS_INPUT
{
    float3 pos : POSITION;
    float4 color : COLOR0;
    float3 end : TEXCOORD0;
    float3 drop : TEXCOORD1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 color : COLOR0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float fall = frac(input.drop.x + vAnim.x * input.drop.y * 0.5) * 12.0;
    float3 p = input.pos;
    p.y = p.y - fall;
    p.x = p.x + input.end.z * input.end.x;
    output.pos = mul(float4(p, 1.0), mFixedTransform);
    output.color = input.color;
    return output;
}
