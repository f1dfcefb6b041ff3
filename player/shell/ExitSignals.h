// SIGTERM, SIGINT and SIGHUP end the player the way closing its window does: the handler only
// notes the signal; the main thread's event loop sees it and leaves, so the normal tear-down runs
// (temporary folder and single-instance names removed).
#pragma once

class QObject;

namespace exitsignals {

// Installs the handlers (call once, early in main). A signal that comes before Watch is noted
// and seen by Requested.
void Install();
// Calls QCoreApplication::quit on the main thread when one of the signals comes; `parent` owns
// the watcher.
void Watch(QObject* parent);
// True once one of the signals came.
bool Requested();

}  // namespace exitsignals
