sampler2D s = sampler_state { Texture = <t>; MinFilter = d3dtexf_linear; AddressU = address_clamp; };
texture t : TEX0 < string name = "a"; >;
