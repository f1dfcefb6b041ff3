// Journal playback: an AKD journal is a text file of network commands that the player replays
// one unit (a command block, a block comment or a command line) per step request.
#pragma once

#include <cstdio>

#include "foundation/String.h"
#include "kit/kernel/om.h"
#include "player/modules/ObjectHandle.h"

// Reads the next unit of the journal: empty lines and "//" lines are skipped, a line holding
// "/*" runs through the line that closes the comment, a line beginning with "$push" runs through
// the next line beginning with "$pop", and any other line is a unit of its own. `line` counts
// every physical line read (a line longer than 2046 characters is read in pieces, each counted).
// 1 when a unit was read; -1 at the end of the file (also inside an unclosed comment).
int ReadJournalLine(FILE* stream, int& line, String& unit);

// Closes the module's journal file and sets `filePtr` to null and `hasFilePtr` to 0.
void CloseJournalFile(const ObjectHandle& module);

// The update method of Animator.playJournal: `startNew`, `stop`, `pause` and `step` requests.
// 1 normally; 0 after an error that it reported.
int OXUplayJournal(OMobj_id id, int mask, int seq);
// At instancing: `filePtr` becomes null.
int OXUinitJournal(OMobj_id id, int mask, int seq);
// At removal: the journal file is closed.
int OXUdelJournal(OMobj_id id, int mask, int seq);
