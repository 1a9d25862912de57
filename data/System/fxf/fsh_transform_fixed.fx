// A position from the stream through mFixedTransform. The file is named after its fragment: a
// linked program takes the constants of the files of its fragments.

float4x4 mFixedTransform;

void fsh_transform_fixed(float4 pos : POSITION, out float4 opos : POSITION)
{
    opos = mul(pos, mFixedTransform);
}
