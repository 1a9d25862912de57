// The light sum starts at the global ambient colour. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

float4 vGlobalAmbientColor;

void fsh_light_globalambient(out float4 light : r_light)
{
    light = vGlobalAmbientColor;
}
