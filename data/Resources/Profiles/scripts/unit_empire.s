// What the empire hires in the towns it holds.
leader "empire_leader"
unit "empire_melee"
unit "empire_range"
unit "empire_healer"
unit "empire_knight"
