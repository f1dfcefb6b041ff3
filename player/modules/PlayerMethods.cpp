/*
 * Binds method names to the functions that carry them out and hands the bindings over as one
 * constant table. The functions come from the modules included above and share one signature:
 * object id, event mask, sequence number, int result. A caller receives the first entry and the
 * count together, and can walk the table in its order.
 */
#include "player/modules/PlayerMethods.h"

#include <cstdio>

#include "flipbook/view/ANIM_GeomRep.h"
#include "player/modules/CameraControl.h"
#include "player/modules/FlashHelp.h"
#include "player/modules/FrameController.h"
#include "player/modules/JournalPlayback.h"
#include "player/modules/ModelLoader.h"
#include "player/modules/PictureOutput.h"
#include "player/modules/ScriptLists.h"
#include "player/modules/ScriptPlayer.h"
#include "player/modules/ScriptStorage.h"
#include "player/modules/SettingsFile.h"
#include "player/modules/Soundtrack.h"
#include "player/modules/SystemDialogs.h"
#include "player/modules/SystemInformation.h"
#include "player/modules/WindowModules.h"

namespace {

// Serves names that need an entry but have no work to do, here InitVolume and DeleteVolume. It
// returns 1, as the picture methods do when they finish.
int does_nothing(OMobj_id, int, int) { return 1; }

// One entry per line, in registration order.
const PlayerMethod kMethods[] = {
    {"ANIM_GeomRep__ConInstance__stub", &ANIM_GeomRep__ConInstance__stub},
    {"ANIM_GeomRep__free", &ANIM_GeomRep__free},
    {"ANIM_GeomRep__inst", &ANIM_GeomRep__inst},
    {"ANIM_GeomRep__CUpdate__stub", &ANIM_GeomRep__CUpdate__stub},
    {"Exiter", &Exiter},
    {"OXUplayJournal", &OXUplayJournal},
    {"OXUinitJournal", &OXUinitJournal},
    {"OXUdelJournal", &OXUdelJournal},
    {"FileDialogUpdate", &FileDialogUpdate},
    {"SkDialogRemove", &SkDialogRemove},
    {"ColourDialogUpdate", &ColourDialogUpdate},
    {"OXUMakeWindowTopmost", &OXUMakeWindowTopmost},
    {"OXUcopyMultiple", &OXUcopyMultiple},
    {"UIwdgtPalFltMUX", &UIwdgtPalFltMUX},
    {"OXUcopy_if_different", &OXUcopy_if_different},
    {"Skfull_screen_window", &Skfull_screen_window},
    {"Skset_system_info", &Skset_system_info},
    {"OXUflash_message", &OXUflash_message},
    {"InitVolume", &does_nothing},
    {"DeleteVolume", &does_nothing},
    {"SetVolume", &SetVolume},
    {"OXUupdateViewerShell", &OXUupdateViewerShell},
    {"OpenWinHelp", &OpenWinHelp},
    {"Handle_AzEl", &Handle_AzEl},
    {"OXUdelay", &OXUdelay},
    {"LoadTAVO", &LoadTAVO},
    {"OXUcontrolTAVO", &OXUcontrolTAVO},
    {"OXUSaveTAVOToImage", &OXUSaveTAVOToImage},
    {"OXUPrintImage", &OXUPrintImage},
    {"OXUhandleKDsystem", &OXUhandleKDsystem},
    {"Autohide_TAVO", &Autohide_TAVO},
    {"DeleteTAVO", &DeleteTAVO},
    {"OXUloadKDV", &OXUloadKDV},
    {"OXUinitKDV", &OXUinitKDV},
    {"OXUdelKDV", &OXUdelKDV},
    {"handle_kdv_play", &handle_kdv_play},
    {"Configure_XML_TAVO", &Configure_XML_TAVO},
};

}  // namespace

// `count` must not be null, as it is written without a test. It is worked out from the array
// itself, so an added line is counted with no other change.
const PlayerMethod* player_methods(int* count) {
  *count = static_cast<int>(sizeof kMethods / sizeof kMethods[0]);
  // The table is static and constant: the pointer stays valid for the whole run and is not to be
  // freed.
  return kMethods;
}
