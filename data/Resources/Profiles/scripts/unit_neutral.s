// What a neutral town hires for whoever holds none of its own: the wild
// creatures of the land.
unit "wolf"
unit "imp"
