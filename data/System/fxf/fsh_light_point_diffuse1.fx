// Point light 1: its ambient and its colour (vLightPointColor1) by the angle and the attenuation
// of the distance are added to the sum. The file is named after its fragment: a linked program
// takes the constants of the files of its fragments.

float4 vLightPointPos1;
float4 vLightPointColor1;
float4 vLightPointAmbient1;
float4 vLightPointAttenuation1;

void fsh_light_point_diffuse1(float4 world : r_worldpos, float3 normal : r_normal, inout float4 light : r_light)
{
    float3 towards = vLightPointPos1.xyz - world.xyz;
    float d = length(towards);
    float3 a = vLightPointAttenuation1.xyz;
    float fade = 1.0 / max(a.x + a.y * d + a.z * d * d, 0.0001);
    light.rgb += vLightPointAmbient1.rgb + vLightPointColor1.rgb * saturate(dot(normal, towards / max(d, 0.0001))) * fade;
}
