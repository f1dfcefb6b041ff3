// The soundtrack: the command strings it sends and their order, the device type by extension,
// the command interpreter that plays them (SDL's dummy audio output, WAV files written by the
// tests), and the volume module of the network.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/MciSound.h"
#include "model_files.h"
#include "player/modules/Soundtrack.h"
#include "player_fixture.h"

namespace {

std::vector<std::string>& sent() {
  static std::vector<std::string> s;
  return s;
}
void listen(const char* command) { sent().push_back(command); }

using modelfiles::wav;

class Soundtrack : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_FALSE(dir_.path().empty());
    sent().clear();
    platform::set_mci_listener(&listen);
  }
  void TearDown() override {
    StopSoundtrack();
    platform::set_mci_listener(nullptr);
  }
  std::string file(const std::string& name, const std::string& bytes) { return dir_.file(name, bytes); }
  static bool ends_playing() {
    for (int i = 0; i < 400; ++i) {
      if (!platform::sound_state().playing) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  modelfiles::TempDir dir_{"sound folder"};  // a blank on purpose
};

TEST(SoundtrackDevice, TypeByExtensionWithoutCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"soundtrack.MID", "sequencer"},  {"a.midi", "sequencer"},   {"a.rmi", "sequencer"},
      {"a.avi", "avivideo"},            {"a.cda", "CDAudio"},      {"a.mp3", "MPEGVideo"},
      {"a.AIFF", "MPEGVideo"},          {"a.vob", "MPEGVideo"},    {"a.wma", "MPEGVideo2"},
      {"a.wvx", "MPEGVideo2"},          {"a.wav", "waveaudio"},    {"soundtrack.", "waveaudio"},
      {"soundtrack", "waveaudio"},      {"a.ogg", "waveaudio"},
  };
  for (const auto& [path, type] : cases) EXPECT_STREQ(SoundtrackDeviceType(path), type) << path;
}

TEST_F(Soundtrack, PlaySendsItsCommandsInOrderAndPlaysTheStretch) {
  const std::string track = file("soundtrack.wav", wav(2000));
  PlaySoundtrack(track.c_str(), 0.1, 10.0, 0.5);
  const std::vector<std::string> expected = {
      "stop sndtrkfile",
      "close sndtrkfile",
      "open " + track + " type waveaudio alias sndtrkfile",
      "status sndtrkfile length",
      "setaudio sndtrkfile volume to 500",
      "play sndtrkfile from 100 to 2000",  // the end is cut to the length
  };
  EXPECT_EQ(sent(), expected);
  platform::SoundState s = platform::sound_state();
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.type, "waveaudio");
  EXPECT_EQ(s.file, track);
  EXPECT_TRUE(s.playing);
  EXPECT_EQ(s.volume, 500u);

  sent().clear();
  SetSoundtrackVolume(0.5);
  SetSoundtrackVolume(1.0005);
  EXPECT_EQ(sent(), (std::vector<std::string>{"setaudio sndtrkfile volume to 500\n", "setaudio sndtrkfile volume to 1000\n"}));
  EXPECT_EQ(platform::sound_state().volume, 1000u);

  sent().clear();
  StopSoundtrack();
  EXPECT_EQ(sent(), (std::vector<std::string>{"stop sndtrkfile", "close sndtrkfile"}));
  EXPECT_FALSE(platform::sound_state().open);
}

TEST_F(Soundtrack, PlayEndsAtItsEndTimeAndTheDeviceStaysOpen) {
  const std::string track = file("soundtrack.wav", wav(5000));
  PlaySoundtrack(track.c_str(), 0.0, 0.05, 1.0);
  EXPECT_EQ(sent().back(), "play sndtrkfile from 0 to 50");
  EXPECT_TRUE(ends_playing()) << "a 5 s sound played from 0 to 50 ms";
  EXPECT_TRUE(platform::sound_state().open);
  // A new play of the open device's file replaces the old one.
  PlaySoundtrack(track.c_str(), 1.0, 2.0, 1.0);
  EXPECT_TRUE(platform::sound_state().playing);
}

TEST_F(Soundtrack, NothingToPlay) {
  const std::string track = file("soundtrack.wav", wav(500));
  PlaySoundtrack(track.c_str(), 0.0, 0.0, 1.0);
  EXPECT_EQ(sent().back(), "play sndtrkfile from 0 to 0");
  EXPECT_FALSE(platform::sound_state().playing);

  // No such file (and a file that is no sound): the open fails, the unreadable length counts as
  // 0 and cuts the end to 0.
  for (const std::string& bad : {dir_.path() + "/missing.wav", file("junk.wav", "not a sound at all")}) {
    sent().clear();
    PlaySoundtrack(bad.c_str(), -1.0, 5.0, -3.0);
    EXPECT_EQ(sent()[4], "setaudio sndtrkfile volume to 0") << bad;
    EXPECT_EQ(sent()[5], "play sndtrkfile from 0 to 0") << bad;
    EXPECT_FALSE(platform::sound_state().open) << bad;
  }
}

TEST_F(Soundtrack, CommandInterpreter) {
  const std::string track = file("a b.wav", wav(1500));
  auto send = [](const std::string& c) { return platform::mci_send_string(c.c_str(), nullptr, 0); };
  EXPECT_EQ(send("play sndtrkfile"), platform::kMciNoDevice);
  EXPECT_EQ(send("open " + track + " type cdaudio alias sndtrkfile"), platform::kMciUnsupportedType);
  EXPECT_EQ(send("open " + track + " alias"), platform::kMciBadArguments);
  EXPECT_EQ(send("OPEN \"" + track + "\" Type WaveAudio ALIAS SndTrkFile"), platform::kMciOk);
  EXPECT_EQ(send("open " + track + " type waveaudio alias sndtrkfile"), platform::kMciAliasInUse);
  char answer[16] = "x";
  EXPECT_EQ(platform::mci_send_string("status sndtrkfile length\n", answer, sizeof answer), platform::kMciOk);
  EXPECT_STREQ(answer, "1500");
  char tiny[3] = "xx";
  platform::mci_send_string("status sndtrkfile length", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "15") << "the answer is cut to its buffer";
  EXPECT_EQ(send("status other length"), platform::kMciNoDevice);
  EXPECT_EQ(send("setaudio sndtrkfile volume to 5000"), platform::kMciOk);
  EXPECT_EQ(platform::sound_state().volume, 1000u);
  EXPECT_EQ(send("setaudio sndtrkfile volume to -1"), platform::kMciBadArguments);
  EXPECT_EQ(send("play sndtrkfile from 900 to 100"), platform::kMciOutOfRange);
  EXPECT_EQ(send("play sndtrkfile from x"), platform::kMciBadArguments);
  EXPECT_EQ(send("rewind sndtrkfile"), platform::kMciUnknownCommand);
  EXPECT_EQ(send("play sndtrkfile from 1000"), platform::kMciOk);
  EXPECT_TRUE(platform::sound_state().playing);
  EXPECT_EQ(send("close sndtrkfile"), platform::kMciOk);
  EXPECT_FALSE(platform::sound_state().open);
}

// Without a sound output (an audio driver that is not there) every start of the soundtrack
// fails: the console says once that the soundtrack is off, and again only after an output has
// opened in between and gone missing again.
TEST_F(Soundtrack, WithoutASoundOutputTheSoundtrackIsOffWithOneLineUntilOneOpens) {
  const std::string track = file("soundtrack.wav", wav(200));
  const auto starts = [&](const char* driver, int n) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    testing::internal::CaptureStdout();
    std::string played;
    for (int start = 0; start < n; ++start) played += PlaySoundtrack(track.c_str(), 0.0, 0.01, 1.0) ? "+" : "-";
    StopSoundtrack();
    return played + " " + testing::internal::GetCapturedStdout();
  };
  const std::string off = "No sound output could be opened: the soundtrack is off.\n";
  EXPECT_EQ(starts("dummy", 1), "+ ");
  EXPECT_EQ(starts("no such output", 3), "--- " + off);
  EXPECT_EQ(starts("no such output", 1), "- ") << "said already";
  EXPECT_EQ(starts("dummy", 1), "+ ");
  EXPECT_EQ(starts("no such output", 2), "-- " + off) << "missing again";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// With the audio output SDL picks itself (no driver named): on a machine without a sound device,
// as the test machines are, the sound library says nothing on standard error; with a device the
// track plays, also silently.
TEST_F(Soundtrack, TheSoundLibrarySaysNothingOnStandardError) {
  unsetenv("SDL_AUDIODRIVER");
  const std::string track = file("soundtrack.wav", wav(200));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int start = 0; start < 3; ++start) PlaySoundtrack(track.c_str(), 0.0, 0.01, 1.0);
  StopSoundtrack();
  const std::string errors = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(errors, "");
}

class VolumeModule : public PlayerNet {};

TEST_F(VolumeModule, PassesTheVolumeOnWhetherEnabledOrNot) {
  sent().clear();
  platform::set_mci_listener(&listen);
  seti("Application.SystemInformation.VolumeInfo.HandleAudio.enable", 0);
  setr("Application.SystemInformation.VolumeInfo.volume", 0.25);
  platform::set_mci_listener(nullptr);
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent().back(), "setaudio sndtrkfile volume to 250\n");
}

}  // namespace
