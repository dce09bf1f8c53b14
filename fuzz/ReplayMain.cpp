// Replays every file of the directories (or files) named on the command line through
// LLVMFuzzerTestOneInput, for compilers without libFuzzer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

// Each input is passed to this target, which the linked fuzz source provides.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Reads the file whole as raw bytes. An unreadable file is passed on as an empty input.
static void Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    // Directories are walked recursively and only their regular files are replayed. A name that
    // exists nowhere is skipped without a message, and the exit status is 0 in every case.
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) Replay(entry.path()), ++count;
    } else if (std::filesystem::exists(arg)) {
      Replay(arg), ++count;
    }
  }
  std::cout << "replayed " << count << " inputs\n";
  return 0;
}
