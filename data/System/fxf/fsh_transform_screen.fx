// A position in screen pixels through vScreenToViewport. The file is named after its fragment: a
// linked program takes the constants of the files of its fragments.

float4 vScreenToViewport;

void fsh_transform_screen(float4 pos : POSITION, out float4 opos : POSITION)
{
    opos = float4(pos.xy * vScreenToViewport.xy + vScreenToViewport.zw, pos.z, 1.0);
}
