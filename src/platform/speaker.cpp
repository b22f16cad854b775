#include "platform/speaker.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <type_traits>

namespace vx {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kHeaderSize = 44;

// ALSA reports its troubles on stderr, which is the screen here.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v & 0xff);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}
void put32(unsigned char* p, uint32_t v) {
  put16(p, v & 0xffff);
  put16(p + 2, v >> 16);
}
uint32_t get32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void wavHeader(unsigned char* h, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, 1);  // mono
  put32(h + 24, Speaker::kRate);
  put32(h + 28, Speaker::kRate * 2);
  put16(h + 32, 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data_bytes);
}

// Why the first 44 bytes are not a header Speaker writes; "" when they are.
std::string headerProblem(const unsigned char* h) {
  unsigned char want[kHeaderSize];
  wavHeader(want, 0);
  // Everything but the two sizes must be as written.
  if (std::memcmp(h, want, 4) != 0 || std::memcmp(h + 8, want + 8, 32) != 0)
    return "is not a WAV file of 44100 Hz, 16 bit, mono written by this speaker";
  return "";
}

bool writeAllAt(int fd, const void* data, size_t size, off_t at) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void sleepFor(double seconds) {
  if (!(seconds > 0)) return;
  struct timespec left;
  left.tv_sec = static_cast<time_t>(seconds);
  left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::vector<int16_t> squareWave(double hz, double seconds) {
  std::vector<int16_t> out;
  if (!(seconds > 0)) return out;
  const size_t n = static_cast<size_t>(std::llround(seconds * Speaker::kRate));
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    double cycles = static_cast<double>(i) * hz / Speaker::kRate;
    bool high = hz <= 0 || cycles - std::floor(cycles) < 0.5;
    out[i] = high ? Speaker::kAmplitude : static_cast<int16_t>(-Speaker::kAmplitude);
  }
  return out;
}

std::string checkWavFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return path + ": " + std::strerror(errno);
    // A new file: its folder must be there to hold it.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (!folder.empty() && ::access(folder.c_str(), W_OK) != 0)
      return folder + ": " + std::strerror(errno);
    return "";
  }
  unsigned char h[kHeaderSize];
  ssize_t n = ::pread(fd, h, sizeof h, 0);
  ::close(fd);
  if (n == 0) return "";
  if (n != static_cast<ssize_t>(sizeof h)) return path + " " + headerProblem(h);
  std::string problem = headerProblem(h);
  return problem.empty() ? "" : path + " " + problem;
}

namespace {

// ALSA is loaded when a tone first asks for the device, not with every
// program: a program's start then costs no loading of it, and a run that
// never sounds never loads it. Without the library the device does not
// answer, as when no device is there.
struct Alsa {
  decltype(&snd_lib_error_set_handler) error_set_handler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_nonblock) nonblock = nullptr;
  decltype(&snd_pcm_set_params) set_params = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
};

const Alsa* alsa() {
  static const Alsa* const loaded = []() -> const Alsa* {
    void* lib = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static Alsa a;
    auto get = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      return fn != nullptr;
    };
    if (!get(a.error_set_handler, "snd_lib_error_set_handler") ||
        !get(a.open, "snd_pcm_open") || !get(a.nonblock, "snd_pcm_nonblock") ||
        !get(a.set_params, "snd_pcm_set_params") || !get(a.prepare, "snd_pcm_prepare") ||
        !get(a.writei, "snd_pcm_writei") || !get(a.recover, "snd_pcm_recover") ||
        !get(a.drain, "snd_pcm_drain") || !get(a.close, "snd_pcm_close"))
      return nullptr;
    return &a;
  }();
  return loaded;
}

}  // namespace

Speaker::Speaker(Road road, std::string device, std::string wav_file)
    : road_(road), device_(std::move(device)), wav_file_(std::move(wav_file)) {}

Speaker::~Speaker() {
  if (pcm_) alsa()->close(static_cast<snd_pcm_t*>(pcm_));
}

bool Speaker::deviceAnswers() {
  if (road_ != Road::Device) return false;
  if (tried_) return pcm_ != nullptr;
  tried_ = true;
  const Alsa* lib = alsa();
  if (!lib) return false;
  lib->error_set_handler(quietAlsa);
  snd_pcm_t* pcm = nullptr;
  // Opened without waiting: a device that another program holds does not
  // answer, rather than holding the program up.
  if (lib->open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return false;
  if (lib->nonblock(pcm, 0) < 0 ||
      lib->set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                      100000) < 0) {
    lib->close(pcm);
    return false;
  }
  pcm_ = pcm;
  return true;
}

void Speaker::tone(double hz, double seconds) {
  if (road_ == Road::Off || !(seconds > 0)) return;
  const auto start = Clock::now();
  std::vector<int16_t> samples = squareWave(hz, seconds);
  if (road_ == Road::Wav) {
    // Taking its time first, so that the file's time stamp marks the tone's
    // end, from which the next silence is counted.
    sleepFor(seconds);
    appendToWav(samples);
    return;
  }
  if (deviceAnswers()) playOnDevice(samples);
  // Silent, or a device that gave up or played faster: the tone still
  // takes its whole time.
  double spent = std::chrono::duration<double>(Clock::now() - start).count();
  sleepFor(seconds - spent);
}

void Speaker::playOnDevice(const std::vector<int16_t>& samples) {
  auto* pcm = static_cast<snd_pcm_t*>(pcm_);
  const Alsa* lib = alsa();  // loaded: the device answered
  bool ok = lib->prepare(pcm) >= 0;
  size_t done = 0;
  while (ok && done < samples.size()) {
    snd_pcm_sframes_t n = lib->writei(pcm, samples.data() + done, samples.size() - done);
    if (n < 0) {
      ok = lib->recover(pcm, static_cast<int>(n), 1) >= 0;
      continue;
    }
    done += static_cast<size_t>(n);
  }
  // The call returns when the tone has been heard to its end.
  if (ok) ok = lib->drain(pcm) >= 0;
  if (!ok) {
    // The device has gone: the rest of the run is silent.
    lib->close(pcm);
    pcm_ = nullptr;
  }
}

void Speaker::appendToWav(const std::vector<int16_t>& samples) {
  if (!wav_problem_.empty()) return;
  auto fail = [this](const std::string& why) { wav_problem_ = wav_file_ + ": " + why; };
  int fd = ::open(wav_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    fail(std::strerror(errno));
    ::close(fd);
    return;
  }
  uint32_t data_bytes = 0;
  size_t silence = 0;
  if (st.st_size > 0) {
    unsigned char h[kHeaderSize];
    if (::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) ||
        !headerProblem(h).empty()) {
      wav_problem_ = wav_file_ + " " + headerProblem(h);
      ::close(fd);
      return;
    }
    data_bytes = get32(h + 40);
    if (static_cast<uint64_t>(st.st_size) < kHeaderSize + data_bytes)
      data_bytes = static_cast<uint32_t>((st.st_size - kHeaderSize) & ~1);
    // The silence since the last tone ended (the file's time stamp), the
    // tone just played not counted.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    double since = static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) +
                   static_cast<double>(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
    double last = static_cast<double>(samples.size()) / kRate;
    double gap = since - last;
    if (gap > kMaxSilence) gap = kMaxSilence;
    if (gap > 0) silence = static_cast<size_t>(std::llround(gap * kRate));
  }
  std::vector<int16_t> out(silence, 0);
  out.insert(out.end(), samples.begin(), samples.end());
  const uint64_t add = out.size() * 2;
  if (kHeaderSize + data_bytes + add > 0xffffffffu) {
    fail("the WAV file is full (4 GB)");
    ::close(fd);
    return;
  }
  // Little-endian samples, whatever the host.
  std::vector<unsigned char> bytes(out.size() * 2);
  for (size_t i = 0; i < out.size(); ++i)
    put16(&bytes[2 * i], static_cast<uint16_t>(out[i]));
  unsigned char h[kHeaderSize];
  wavHeader(h, static_cast<uint32_t>(data_bytes + add));
  bool ok = writeAllAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(kHeaderSize + data_bytes)) &&
            writeAllAt(fd, h, sizeof h, 0);
  if (!ok) fail(std::strerror(errno));
  if (::close(fd) != 0 && ok) fail(std::strerror(errno));
}

}  // namespace vx
