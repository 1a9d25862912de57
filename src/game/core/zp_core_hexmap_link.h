#pragma once
// What the hex map asks of the game, answered by the game core: its time of
// day and its notices. Start-up hands this to the map's hook record.

class HexmapGame;

HexmapGame& GameCoreHexmapLink();
