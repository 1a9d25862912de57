float4x4 mWorld : register(c0);
struct V { float4 p : POSITION; };
V vs_main(float4 p : POSITION) { V o; o.p = mul(p, mWorld); return o; }
