#include "player/modules/ScriptLists.h"

#include <string>

#include "foundation/TextHelpers.h"
#include "platform/MessageBox.h"
#include "player/modules/ModelTrailer.h"
#include "player/modules/ObjectArray.h"
#include "player/modules/ObjectHandle.h"

void ReadKDVScriptInfo(const String& path, String& name, String& notes) {
  const String text = ReadStringFromFile(path.c_str());
  if (!FindKeyValue(text, "NAME", name)) name = "Added Script";
  if (!FindTaggedBlock(text, "NOTES", "NOTES_END", notes, 0, false)) notes = "";
}

int handle_kdv_play(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  if (h.changed("hide_akd")) {
    h.set_int("shell_vis", 0);
    h.set_int("trigger_akd", 1);
    return 1;
  }
  if (h.changed("hide_add")) {
    h.set_int("shell_vis", 0);
    h.set_int("trigger_add", 1);
    return 1;
  }

  ObjectArray<String> files(false, true, h.child("files_KDV"));
  ObjectArray<String> names(false, true, h.child("names_KDV"));
  ObjectArray<String> notes(false, true, h.child("notes_KDV"));
  ObjectArray<String> stdFiles(false, true, h.child("std_files_KDV"));
  ObjectArray<String> stdNames(false, true, h.child("std_names_KDV"));
  ObjectArray<String> stdNotes(false, true, h.child("std_notes_KDV"));
  int useStd = h.get_int("use_std");

  const bool adding = h.changed("add_file") != 0;
  if (adding) {
    useStd = 0;
    h.set_int("use_std", 0);
  }
  ObjectArray<String>& shown = useStd != 0 ? stdFiles : files;
  const int count = shown.size();

  if (adding) {
    const String file = h.get_filename("add_file");
    if (file.length() > 0) {
      String name, note;
      ReadKDVScriptInfo(file, name, note);
      files.set(count, file);
      names.set(count, name);
      notes.set(count, note);
      files.write();
      names.write();
      notes.write();
      h.set_int("selected", count);
      h.set_int("shell_vis", 1);
    }
    return 1;
  }
  if (h.changed("play")) {
    // No script marked (one from elsewhere plays) is a selection out of range too.
    const int selected = h.get_int("selected");
    if (selected < 0 || selected >= count) {
      h.set_int("selected", 0);
      // A press of Play Script on an empty list is told why nothing plays (the first run, at
      // instancing, is no press).
      if (count == 0 && (mask & OM_EVENT_INST) == 0)
        platform::message_box(useStd != 0 ? "There is no script to play: the list of Standard Scripts is empty."
                                          : "There is no script to play: the list of Bundled Scripts is empty.\n\n"
                                            "The model on show brought none; choose Standard Scripts.",
                              "Tavo Model Player");
      return 0;
    }
    h.set_string("out_file", shown[selected].c_str());
    h.set_int("shell_vis", 0);
    return 1;
  }
  // A list that is new on show (a model's loaded, or the other list chosen) shows its first
  // script selected and described: the one Play Script plays.
  if (h.changed("files_KDV") || h.changed("std_files_KDV") || h.changed("use_std")) h.set_int("selected", 0);
  // A script handed to the player from elsewhere (the Open dialog, a model's default script, a
  // file passed to the player) is the one the list marks: in the list that holds it, or none when
  // neither does.
  if (h.changed("out_file") && (mask & OM_EVENT_INST) == 0) {
    const String playing = MakeFilename(h.get_string("out_file").c_str());
    if (playing.length() == 0) return 1;
    const auto index_in = [&](ObjectArray<String>& list) {
      for (int i = 0; i < list.size(); ++i)
        if (MakeFilename(list[i].c_str()) == playing) return i;
      return -1;
    };
    int at = index_in(shown);
    if (at < 0) {
      ObjectArray<String>& other = useStd != 0 ? files : stdFiles;
      at = index_in(other);
      if (at >= 0) h.set_int("use_std", useStd != 0 ? 0 : 1);
    }
    // A script of neither list is described by its own name and notes.
    if (at < 0) {
      String name, note;
      ReadKDVScriptInfo(playing, name, note);
      h.set_string("outside_notes", (std::string(name.c_str()) + " (from outside the lists)\n" + note.c_str()).c_str());
    }
    if (h.get_int("selected") != at) h.set_int("selected", at);
  }
  return 1;
}
