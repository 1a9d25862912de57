// The world position of a ribbon vertex: spell lines are built in world space. The file is named
// after its fragment: a linked program takes the constants of the files of its fragments.

void fsh_line2_transform_standart(float4 pos : POSITION, out float4 world : r_worldpos)
{
    world = float4(pos.xyz, 1.0);
}
