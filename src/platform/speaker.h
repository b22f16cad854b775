// The PC's speaker: square waves of a frequency for a time, each played to
// its end before the call returns, as the timer-driven speaker of the PC
// played them.
//
// Three roads, chosen by volarix.cfg:
//  - "sound = on" (the default): through ALSA's default device. Where no
//    device answers (none there, or busy) the tone is silent but still takes
//    its time, so the programs keep their pace.
//  - "sound = wav:FILE": what would be heard is appended to FILE, a WAV file
//    (44100 Hz, 16 bit, mono), tones taking their time as on the device. The
//    silence between two tones is written as it passed (the time since the
//    file was last written), shortened to kMaxSilence when longer: a program
//    waiting for a key does not fill the disk.
//  - "sound = off": no sound and no time (tests, benchmarks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The PC's beep, as its BIOS gave it for the bell character: timer 2 loaded
// with the divisor 0x533 (1193182 Hz / 1331 = 896 Hz) and held for two
// rounds of the BIOS's 65536-step delay loop, 0.47 s on the 4.77 MHz PC.
constexpr double kBeepHz = 1193182.0 / 1331.0;
constexpr double kBeepSeconds = 2 * 65536 * 17 / 4772727.0;

// A clock tick of the PC: 1/18.2 second.
constexpr double kSecondsPerTick = 1 / 18.2;

class Speaker {
 public:
  enum class Road { Device, Wav, Off };
  static constexpr int kRate = 44100;
  static constexpr double kMaxSilence = 2.0;
  static constexpr int16_t kAmplitude = 8000;  // a quarter of full scale

  // device: the ALSA device name ("default"); wav_file: used on the Wav road.
  Speaker(Road road, std::string device = "default", std::string wav_file = "");
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Plays hz for seconds and returns when it has played (at once when off).
  void tone(double hz, double seconds);
  // True once a sound device has answered; false on the silent road. Tries
  // the device on its first call.
  bool deviceAnswers();
  Road road() const { return road_; }
  // The first failure to write the WAV file ("" when none): the tones go on
  // silently.
  const std::string& wavProblem() const { return wav_problem_; }

 private:
  void playOnDevice(const std::vector<int16_t>& samples);
  void appendToWav(const std::vector<int16_t>& samples);

  Road road_;
  std::string device_;
  std::string wav_file_;
  std::string wav_problem_;
  void* pcm_ = nullptr;  // snd_pcm_t*
  bool tried_ = false;
};

// The samples of a square wave of hz lasting seconds at Speaker::kRate,
// beginning at the start of a high half-period.
std::vector<int16_t> squareWave(double hz, double seconds);

// Checks that path may be appended to: missing (in a folder that can take
// it), empty, or a WAV file of the form Speaker writes. "" when so, else why
// not.
std::string checkWavFile(const std::string& path);

// Sleeps for seconds, resuming after signals.
void sleepFor(double seconds);

}  // namespace vx
