// The track colour shown only on the stretch the play time has reached: from the tail
// (vHelper.x) to the head (vHelper.y), brightening toward the head. The file is named after its
// fragment: a linked program takes the constants of the files of its fragments.

float4 vHelper;

void fsh_line2_color_scrolllife(float4 color : COLOR0, float4 uv : TEXCOORD0, out float4 ocolor : r_color)
{
    float span = max(vHelper.y - vHelper.x, 0.001);
    float shown = step(vHelper.x, uv.z) * step(uv.z, vHelper.y);
    ocolor = float4(color.rgb, color.a * shown * saturate((uv.z - vHelper.x) / span));
}
