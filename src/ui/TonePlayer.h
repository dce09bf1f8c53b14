#pragma once
// CTonePlayer: the console's tones as a generated sine on the default ALSA device. When no
// sound device opens the tones are silent. Playing runs on a worker thread so a tone never
// stalls the window; a new tone waits for the one before it, so a sequence keeps its order.

#include <thread>
#include <vector>

class CTonePlayer {
 public:
  CTonePlayer() = default;
  ~CTonePlayer();
  CTonePlayer(const CTonePlayer&) = delete;
  CTonePlayer& operator=(const CTonePlayer&) = delete;

  void Play(int frequencyHz, int durationMs);

  // The samples of one tone: 16-bit mono at sampleRate, a sine with a short fade at both
  // ends so the speaker does not click. Empty for a non-positive frequency or duration.
  static std::vector<short> Synthesize(int frequencyHz, int durationMs, int sampleRate);

 private:
  std::jthread m_worker;
};
