// What the legions hire in the towns they hold: the demons' units.
leader "demons_leader"
unit "demons_melee"
unit "demons_range"
unit "demons_healer"
unit "demons_caster"
