#pragma once
// The quests of "zptool game": their lines, the catalogue and the side
// turns of "game load --turns".

#include <cstdint>
#include <string>
#include <vector>

class GMMRV_ARENA_SCENE;
template <class T>
class CDynamicArray;

// Whole numbers joined by commas ("-" for none) appended to out; false at
// the first that does not read.
bool ParseGameInts(const std::string& text, CDynamicArray<int32_t>& out);

// "quest I "NAME" active A finished F hold H index N cycle C link L".
void PrintQuests(GMMRV_ARENA_SCENE& scene);
// "command ..." lines then "event ..." lines, in sorted order.
void PrintQuestCatalogue();
// Rounds of side turns (each side begun and ended, the queue drained and
// the timed waits served between them); the events and quest runs logged
// meanwhile (read from the captured log lines) are printed as they happen,
// then the quest lines again.
void RunQuestTurns(GMMRV_ARENA_SCENE& scene, std::vector<std::string>& lines, int turns);
