#include "player/modules/PlayerMethods.h"

#include <cstdio>

#include "flipbook/view/ANIM_GeomRep.h"
#include "player/modules/CameraControl.h"
#include "player/modules/ModelLoader.h"
#include "player/modules/Soundtrack.h"

namespace {

int does_nothing(OMobj_id, int, int) { return 1; }

// A module that is not built yet: says so once, then does nothing.
template <int N>
int pending(OMobj_id, int, int);

const char* const kPendingNames[] = {
    "ANIM_GeomRep__ConInstance__stub", "ANIM_GeomRep__free", "ANIM_GeomRep__inst", "ANIM_GeomRep__CUpdate__stub",
    "OXUplayJournal", "OXUinitJournal", "OXUdelJournal", "FileDialogUpdate", "SkDialogRemove", "ColourDialogUpdate",
    "OXUMakeWindowTopmost", "OXUcopyMultiple", "UIwdgtPalFltMUX", "OXUcopy_if_different", "Skfull_screen_window",
    "Skset_system_info", "OXUflash_message", "SetVolume", "OXUupdateViewerShell", "OpenWinHelp", "Handle_AzEl",
    "OXUdelay", "LoadTAVO", "OXUcontrolTAVO", "OXUSaveTAVOToImage", "OXUPrintImage", "Autohide_TAVO", "DeleteTAVO",
    "OXUloadKDV", "OXUinitKDV", "OXUdelKDV", "handle_kdv_play", "Configure_XML_TAVO"};

template <int N>
int pending(OMobj_id, int, int) {
  static bool said = false;
  if (!said) {
    said = true;
    std::printf("%s: not available in this build yet\n", kPendingNames[N]);
  }
  return 1;
}

#define P(n) {kPendingNames[n], &pending<n>}

const PlayerMethod kMethods[] = {
    {"ANIM_GeomRep__ConInstance__stub", &ANIM_GeomRep__ConInstance__stub},
    {"ANIM_GeomRep__free", &ANIM_GeomRep__free},
    {"ANIM_GeomRep__inst", &ANIM_GeomRep__inst},
    {"ANIM_GeomRep__CUpdate__stub", &ANIM_GeomRep__CUpdate__stub},
    {"Exiter", &Exiter},
    P(4), P(5), P(6), P(7), P(8), P(9), P(10), P(11),
    {"UIwdgtPalFltMUX", &UIwdgtPalFltMUX},
    {"OXUcopy_if_different", &OXUcopy_if_different},
    P(14), P(15), P(16),
    {"InitVolume", &does_nothing},
    {"DeleteVolume", &does_nothing},
    {"SetVolume", &SetVolume}, P(18), P(19),
    {"Handle_AzEl", &Handle_AzEl},
    P(21), {"LoadTAVO", &LoadTAVO}, P(23), P(24), P(25),
    {"OXUhandleKDsystem", &OXUhandleKDsystem},
    P(26), {"DeleteTAVO", &DeleteTAVO}, P(28), P(29), P(30), P(31), P(32)};

#undef P

}  // namespace

const PlayerMethod* player_methods(int* count) {
  *count = static_cast<int>(sizeof kMethods / sizeof kMethods[0]);
  return kMethods;
}
