// The speaker's three roads. What the WAV road wrote is measured by sox
// (tests/wav_tones.sh): the peak of each tone's spectrum and the time it
// is at full level. The expected figures are the PC's: a clock tick is
// 1/18.2 s; the BIOS beep is 1193182 / 1331 Hz for two rounds of a
// 65536-step loop of 17 clocks at 4.77 MHz.
#include "platform/speaker.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "platform/config.h"
#include "support/test_support.h"

using namespace vx;
using namespace vxtest;

namespace {

struct Measured {
  double hz, seconds;
};

bool haveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

std::vector<Measured> measure(const std::string& wav) {
  int status = 0;
  std::string out = commandOutput(
      "bash " + shellQuote(std::string(VX_SOURCE_DIR) + "/tests/wav_tones.sh") + " " +
          shellQuote(wav),
      &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<Measured> tones;
  std::istringstream in(out);
  Measured m;
  while (in >> m.hz >> m.seconds) tones.push_back(m);
  return tones;
}

double soxLength(const std::string& wav) {
  std::string out = commandOutput("sox " + shellQuote(wav) + " -n stat 2>&1");
  auto at = out.find("Length (seconds):");
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? 0 : std::stod(out.substr(at + 17));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(Speaker, AWavFileHoldsEachToneAtItsFrequencyForItsTime) {
  if (!haveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string dir = makeTempDir();
  struct Case {
    const char* what;
    double hz, ticks;
    bool beep;
    double want_hz, want_seconds;
  } cases[] = {
      {"311 Hz, one tick", 311, 1, false, 311, 0.05495},
      {"37 Hz, 20 ticks", 37, 20, false, 37, 1.0989},
      {"the BIOS beep", 0, 0, true, 896.4, 0.4669},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string wav = dir + "/" + std::to_string(&c - cases) + ".wav";
    Speaker speaker(Speaker::Road::Wav, "default", wav);
    auto start = std::chrono::steady_clock::now();
    if (c.beep)
      speaker.tone(kBeepHz, kBeepSeconds);
    else
      speaker.tone(c.hz, c.ticks * kSecondsPerTick);
    EXPECT_GE(secondsSince(start), c.want_seconds - 0.001) << "the tone took its time";
    EXPECT_EQ(speaker.wavProblem(), "");
    auto tones = measure(wav);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].hz, c.want_hz, 1.5);
    EXPECT_NEAR(tones[0].seconds, c.want_seconds, 0.0005);
  }
}

// Tones are appended with the silence that passed between them, at most
// two seconds of it; a new speaker (the next program) goes on in the same
// file.
TEST(Speaker, AWavFileGrowsWithTheSilenceBetweenTones) {
  if (!haveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string wav = makeTempDir() + "/heard.wav";
  {
    Speaker first(Speaker::Road::Wav, "default", wav);
    first.tone(392, 2 * kSecondsPerTick);
  }
  sleepFor(0.3);
  {
    Speaker next(Speaker::Road::Wav, "default", wav);
    next.tone(467, kSecondsPerTick);
  }
  auto tones = measure(wav);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].hz, 392, 1.5);
  EXPECT_NEAR(tones[0].seconds, 0.1099, 0.0005);
  EXPECT_NEAR(tones[1].hz, 467, 1.5);
  EXPECT_NEAR(tones[1].seconds, 0.0549, 0.0005);
  double length = soxLength(wav);
  EXPECT_GE(length, 0.1099 + 0.3 + 0.0549 - 0.002);
  EXPECT_LT(length, 0.1099 + 2.0 + 0.0549 + 0.002);

  // An hour since the file was last written: two seconds of silence.
  struct timespec hour_ago[2];
  clock_gettime(CLOCK_REALTIME, &hour_ago[0]);
  hour_ago[0].tv_sec -= 3600;
  hour_ago[1] = hour_ago[0];
  ASSERT_EQ(utimensat(AT_FDCWD, wav.c_str(), hour_ago, 0), 0);
  Speaker later(Speaker::Road::Wav, "default", wav);
  later.tone(349, kSecondsPerTick);
  EXPECT_EQ(measure(wav).size(), 3u);
  EXPECT_NEAR(soxLength(wav), length + 2.0 + 0.0549, 0.001);
}

TEST(Speaker, OffIsSilentAndInstant) {
  const std::string wav = makeTempDir() + "/none.wav";
  Speaker speaker(Speaker::Road::Off, "default", wav);
  speaker.tone(440, 3600);  // an hour: the test would time out
  EXPECT_FALSE(speaker.deviceAnswers());
  EXPECT_FALSE(hostFileExists(wav));
}

// No sound device answers: silence, for the tone's whole time.
TEST(Speaker, WithoutADeviceAToneStillTakesItsTime) {
  Speaker speaker(Speaker::Road::Device, "vx-no-such-device");
  auto start = std::chrono::steady_clock::now();
  speaker.tone(440, 0.25);
  EXPECT_GE(secondsSince(start), 0.25);
  EXPECT_FALSE(speaker.deviceAnswers());
}

// ALSA's own "null" device takes every sample and answers: the library is
// found and loaded when the first tone asks for the device.
TEST(Speaker, ADeviceThatAnswersPlaysTheToneToItsEnd) {
  Speaker speaker(Speaker::Road::Device, "null");
  auto start = std::chrono::steady_clock::now();
  speaker.tone(440, 0.1);
  EXPECT_GE(secondsSince(start), 0.1);
  EXPECT_TRUE(speaker.deviceAnswers());
}

// A file that is not a WAV of the speaker's own form is never written
// into: volarix.cfg names the problem before a program starts.
TEST(Speaker, AFileOfAnotherFormIsLeftAlone) {
  const std::string dir = makeTempDir();
  writeHostFile(dir + "/notes.txt", "my notes, not a sound\n");
  MachineConfig c;
  ConfigError e;
  EXPECT_FALSE(parseMachineConfig("# sound\nsound = wav:notes.txt\n", dir, c, e));
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.message, dir + "/notes.txt is not a WAV file of 44100 Hz, 16 bit, mono written by this speaker");

  EXPECT_FALSE(parseMachineConfig("sound = wav:out/heard.wav\n", dir, c, e));
  EXPECT_EQ(e.message, dir + "/out/: No such file or directory");
  std::filesystem::create_directories(dir + "/out");
  ASSERT_TRUE(parseMachineConfig("sound = WAV: out/heard.wav\n", dir, c, e)) << describe(e);
  EXPECT_TRUE(c.sound);
  EXPECT_EQ(c.sound_wav, dir + "/out/heard.wav");
  ASSERT_TRUE(parseMachineConfig("sound = wav:heard.wav\nsound = on\n", dir, c, e));
  EXPECT_EQ(c.sound_wav, "") << "the last sound line counts";

  if (haveSox()) {
    // A WAV of 8000 Hz is another form.
    ASSERT_EQ(std::system(("sox -n -r 8000 -b 16 -c 1 " + shellQuote(dir + "/8k.wav") +
                           " synth 0.1 square 440").c_str()),
              0);
    EXPECT_NE(checkWavFile(dir + "/8k.wav"), "");
    std::string before = readHostFile(dir + "/8k.wav");
    Speaker speaker(Speaker::Road::Wav, "default", dir + "/8k.wav");
    speaker.tone(440, 0.01);
    EXPECT_NE(speaker.wavProblem(), "");
    EXPECT_EQ(readHostFile(dir + "/8k.wav"), before);
  }
  // The notes are as they were.
  Speaker speaker(Speaker::Road::Wav, "default", dir + "/notes.txt");
  speaker.tone(440, 0.01);
  EXPECT_EQ(readHostFile(dir + "/notes.txt"), "my notes, not a sound\n");
}
