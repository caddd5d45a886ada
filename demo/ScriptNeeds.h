// Every id the timeline and the scenes ask the script store for, with the kind of lookup they ask with: the
// list a script is checked against before the store takes it, at start-up and at every reload.
#pragma once
#include <vector>

#include "script/ScriptCheck.h"

// In the order a run first asks for them: the scenes while they are built, then the frames.
const std::vector<CScriptNeed>& SceneScriptNeeds();
