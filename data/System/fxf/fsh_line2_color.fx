// Wing colour: the track colour on the part of the ribbon the play time has reached. The file is
// named after its fragment: a linked program takes the constants of the files of its fragments.

float4 vHelper;

void fsh_line2_color(float4 color : COLOR0, float4 uv : TEXCOORD0, out float4 ocolor : r_color)
{
    ocolor = float4(color.rgb, color.a * step(uv.z, vHelper.y));
}
