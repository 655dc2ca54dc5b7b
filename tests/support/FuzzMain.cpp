// A small driver for fuzz targets when libFuzzer is not in use: runs every seed file given on the
// command line, then a number of random mutations of them (-runs=N), with a fixed random seed so a
// failure repeats.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Supplied by the fuzz target this driver is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// Reads the whole file as bytes; a file that cannot be opened gives an empty seed.
std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Applies 1 to 8 random edits. Each kind of edit guards against empty data, and duplication stops
// once the data reaches 1 MiB, so repeated edits cannot grow it without bound.
void mutate(std::vector<uint8_t>& data, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 8);
    for (int i = 0; i < edits; ++i) {
        switch (rng() % 5) {
        case 0: // flip a byte
            if (!data.empty())
                data[rng() % data.size()] = uint8_t(rng());
            break;
        case 1: // insert a byte
            // Empty data can take the insert only at position 0. Otherwise any position from 0 to
            // size is allowed, the end included.
            data.insert(data.begin() + long(data.empty() ? 0 : rng() % (data.size() + 1)), uint8_t(rng()));
            break;
        case 2: // erase a run
            if (!data.empty()) {
                const size_t at = rng() % data.size();
                // Runs are clamped to what is left after at. For example, with size 10 and at 7,
                // at most 3 bytes go.
                const size_t n = std::min<size_t>(data.size() - at, 1 + rng() % 16);
                data.erase(data.begin() + long(at), data.begin() + long(at + n));
            }
            break;
        case 3: // duplicate a run
            if (!data.empty() && data.size() < 1 << 20) {
                const size_t at = rng() % data.size();
                const size_t n = std::min<size_t>(data.size() - at, 1 + rng() % 64);
                std::vector<uint8_t> run(data.begin() + long(at), data.begin() + long(at + n));
                data.insert(data.begin() + long(at), run.begin(), run.end());
            }
            break;
        default: // truncate
            if (!data.empty())
                data.resize(rng() % data.size());
            break;
        }
    }
}
} // namespace

// Each argument is either -runs=N or a path. A folder contributes each regular file directly
// inside it, not files in subfolders, and anything else is ignored.
int main(int argc, char** argv) {
    long runs = 10000;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            // atol gives 0 for text that is not a number, so only the seeds themselves run.
            runs = std::atol(argv[i] + 6);
            continue;
        }
        const std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    seeds.push_back(readFile(e.path()));
        } else if (std::filesystem::is_regular_file(p)) {
            seeds.push_back(readFile(p));
        }
    }
    if (seeds.empty())
        seeds.push_back({});
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937 rng(12345);
    for (long r = 0; r < runs; ++r) {
        // Each run copies a seed, so the mutations never build on one another.
        std::vector<uint8_t> data = seeds[rng() % seeds.size()];
        mutate(data, rng);
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    // Reaching this line means no input crashed the target; the target's return values are not
    // checked.
    std::printf("%zu seeds and %ld mutations ran clean\n", seeds.size(), runs);
    return 0;
}
