// --shot: the stills a run saves. The render window's frame bracket offers every presented frame (the
// program installs SaveDueShots as the device wrapper's presented-frame hook).
#pragma once

// Called once a frame has been presented; saves it for every request it is the first frame of, and says so
// on stderr ("lumaris: saved FILE (demo time T s)").
void SaveDueShots();
// True once every --shot request has been saved (none asked: false).
bool AllShotsTaken();
