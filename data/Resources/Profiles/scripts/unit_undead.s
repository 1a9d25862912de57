// What the undead hire in the towns they hold: the sample data has no undead
// units yet, so only the hired guards.
unit "guard-2"
