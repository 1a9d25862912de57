// The minimap's selected area: the area colour as it is, alpha included.

float4 ps_main(float4 colour : COLOR0) : COLOR
{
    return colour;
}
