// What the script player keeps between its runs: the normalised script text and the script's
// fly-through paths, heap objects whose addresses live in the pointer values filePtr and arcPtr of
// its group, each beside a flag (hasFilePtr, hasArcPtr) that says whether it holds an object.
// Only objects these functions made are ever used or freed: an address that did not come from
// them counts as no object.
#pragma once

#include "foundation/String.h"
#include "player/modules/FlyPath.h"
#include "player/modules/ObjectHandle.h"

void FreeKDVText(const ObjectHandle& group);
// Frees the old text, then stores `normalised` (a script's text as NormaliseKDVText gives it).
void StoreKDVText(const ObjectHandle& group, const String& normalised);
// A copy of the stored text; empty when there is none.
String GetKDVText(const ObjectHandle& group);

void FreeKDVPaths(const ObjectHandle& group);
// Frees the old list, then stores `list` (a new FlyPathList, which the group now owns).
void SetKDVPaths(const ObjectHandle& group, FlyPathList* list);
// The stored list, or null.
FlyPathList* GetKDVPaths(const ObjectHandle& group);

// Instance method of the player's group: both pointers null, both flags 0, nothing freed.
int OXUinitKDV(OMobj_id id, int mask, int seq);
// De-instance method: frees the text and the paths.
int OXUdelKDV(OMobj_id id, int mask, int seq);
