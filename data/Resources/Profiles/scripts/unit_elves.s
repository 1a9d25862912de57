// What the elves hire in the towns they hold.
leader "elves_leader"
unit "elves_melee"
unit "elves_range"
unit "elves_healer"
unit "elves_caster"
