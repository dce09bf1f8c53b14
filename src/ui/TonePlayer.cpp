/*
 * Plays sine tones without blocking the caller. Synthesize builds a 16-bit mono tone with faded
 * ends. Play hands it to a new worker that first waits for the previous one, so tones sound one
 * after another in call order. PlaySamples writes the tone to ALSA's default device, or does
 * nothing in a build without ALSA.
 */
#include "ui/TonePlayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#ifdef OSTRAVELPIN_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

constexpr int kSampleRate = 22050;
constexpr int kFadeMs = 5;
constexpr int kMaxToneMs = 10000;  // a mistyped duration must not hold the device for minutes
constexpr double kAmplitude = 0.4 * 32767.0;

#ifdef OSTRAVELPIN_HAVE_ALSA
// A machine without sound is normal for this console; ALSA's own complaints are not shown.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void PlaySamples(const std::vector<short>& samples) {
  snd_lib_error_set_handler(QuietAlsaError);
  snd_pcm_t* pcm = nullptr;
  // Opened non-blocking so a device held by another program fails at once instead of waiting.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;  // silent
  struct Closer {
    snd_pcm_t* pcm;
    ~Closer() { snd_pcm_close(pcm); }
  } closer{pcm};
  // The device goes back to blocking mode for the writes, so snd_pcm_writei waits for room in the
  // buffer.
  snd_pcm_nonblock(pcm, 0);
  constexpr unsigned kLatencyUs = 100000;
  // The format is signed 16-bit, interleaved, one channel at 22050 Hz, with ALSA resampling
  // allowed and 100 ms of latency. A device that refuses these stays silent.
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1,
                         kLatencyUs) < 0)
    return;
  std::size_t done = 0;
  while (done < samples.size()) {
    snd_pcm_sframes_t written =
        snd_pcm_writei(pcm, samples.data() + done, static_cast<snd_pcm_uframes_t>(samples.size() - done));
    // An underrun or suspend is recovered quietly and the loop writes again. A failure that cannot
    // be recovered ends the tone.
    if (written < 0) written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
    if (written < 0) return;
    done += static_cast<std::size_t>(written);
  }
  snd_pcm_drain(pcm);
}
#else
void PlaySamples(const std::vector<short>&) {}
#endif

}  // namespace

CTonePlayer::~CTonePlayer() = default;  // the jthread joins the last tone

std::vector<short> CTonePlayer::Synthesize(int frequencyHz, int durationMs, int sampleRate) {
  if (frequencyHz <= 0 || durationMs <= 0 || sampleRate <= 0) return {};
  durationMs = std::min(durationMs, kMaxToneMs);
  // Example: 200 ms at 22050 Hz is 4410 samples, and the fade is min(2205, 110) = 110 samples at
  // each end, so sample 55 has gain 0.5.
  const std::size_t count = static_cast<std::size_t>(static_cast<long long>(sampleRate) * durationMs / 1000);
  const std::size_t fade = std::min(count / 2, static_cast<std::size_t>(sampleRate * kFadeMs / 1000));
  std::vector<short> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    double gain = 1.0;
    if (fade > 0)
      gain = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - 1 - i) / fade});
    const double phase = 2.0 * std::numbers::pi * frequencyHz * static_cast<double>(i) / sampleRate;
    samples[i] = static_cast<short>(std::lround(kAmplitude * gain * std::sin(phase)));
  }
  return samples;
}

void CTonePlayer::Play(int frequencyHz, int durationMs) {
  std::vector<short> samples = Synthesize(frequencyHz, durationMs, kSampleRate);
  if (samples.empty()) return;
  std::jthread previous = std::move(m_worker);
  // The new worker owns its predecessor and joins it first, so joining the last worker waits for
  // every queued tone.
  m_worker = std::jthread([previous = std::move(previous), samples = std::move(samples)]() mutable {
    if (previous.joinable()) previous.join();
    PlaySamples(samples);
  });
}
