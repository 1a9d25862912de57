// Directional light 2: its ambient and its colour by the angle to its direction
// (vLightDirDirection2, towards the light) are added to the sum. The file is named after its
// fragment: a linked program takes the constants of the files of its fragments.

float4 vLightDirDirection2;
float4 vLightDirColor2;
float4 vLightDirAmbient2;

void fsh_light_dir_diffuse2(float3 normal : r_normal, inout float4 light : r_light)
{
    light.rgb += vLightDirAmbient2.rgb + vLightDirColor2.rgb * saturate(dot(normal, vLightDirDirection2.xyz));
}
