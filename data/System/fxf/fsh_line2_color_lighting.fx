// Lightning colour: a stretch lights up as the head (vHelper.y) passes it, within the response
// time (vAnim.x), and fades over the lifetime (vAnim.y). The file is named after its fragment: a
// linked program takes the constants of the files of its fragments.

float4 vHelper;
float4 vAnim;

void fsh_line2_color_lighting(float4 color : COLOR0, float4 uv : TEXCOORD0, out float4 ocolor : r_color)
{
    float behind = vHelper.y - uv.z;
    float lit = saturate(behind / max(vAnim.x, 0.001) + 1.0);
    float fade = saturate(1.0 - behind / max(vAnim.y, 0.001));
    ocolor = float4(color.rgb, color.a * step(0.0, behind) * lit * fade);
}
