// Point light 3: at most three point lights have constants, so the
// fourth adds nothing. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

void fsh_light_point_diffuse3(inout float4 light : r_light)
{
    light = light;
}
