// Point light 2: its ambient and its colour (vLightPointColor2) by the angle and the attenuation
// of the distance are added to the sum. The file is named after its fragment: a linked program
// takes the constants of the files of its fragments.

float4 vLightPointPos2;
float4 vLightPointColor2;
float4 vLightPointAmbient2;
float4 vLightPointAttenuation2;

void fsh_light_point_diffuse2(float4 world : r_worldpos, float3 normal : r_normal, inout float4 light : r_light)
{
    float3 towards = vLightPointPos2.xyz - world.xyz;
    float d = length(towards);
    float3 a = vLightPointAttenuation2.xyz;
    float fade = 1.0 / max(a.x + a.y * d + a.z * d * d, 0.0001);
    light.rgb += vLightPointAmbient2.rgb + vLightPointColor2.rgb * saturate(dot(normal, towards / max(d, 0.0001))) * fade;
}
