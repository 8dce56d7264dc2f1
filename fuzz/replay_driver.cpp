// A main for the fuzz targets outside libFuzzer: feeds every file named on the command line, or
// found below a folder named there, to the target once. The input's name is printed before it
// runs, so an abort, a broken property or a sanitizer report says which input it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> replay_inputs(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path named = argv[i];
        std::error_code error;
        if (fs::is_directory(named, error)) {
            for (const auto& item : fs::recursive_directory_iterator(named)) {
                if (item.is_regular_file()) inputs.push_back(item.path());
            }
        } else if (fs::is_regular_file(named, error)) {
            inputs.push_back(named);
        } else {
            // A missing folder of inputs would make an empty, green run.
            std::fprintf(stderr, "no such input: %s\n", named.c_str());
            std::exit(2);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string replay_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    const auto inputs = replay_inputs(argc, argv);
    for (const auto& input : inputs) {
        std::fprintf(stderr, "replaying %s\n", input.c_str());
        const auto bytes = replay_bytes(input);
        // libFuzzer hands over a heap buffer of exactly the input's size, never a null pointer;
        // so does this, so that an over-read shows under AddressSanitizer.
        const auto data = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
    return 0;
}
