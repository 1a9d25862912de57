// What the dwarves hire in the towns they hold: the sample data has no dwarf
// units yet, so only the hired guards.
unit "guard-1"
