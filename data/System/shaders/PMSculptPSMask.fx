// The sculpted terrain's cell mask: each cell's colour as it is, alpha
// included (green free, red locked).

float4 ps_main(float4 colour : COLOR0) : COLOR
{
    return colour;
}
