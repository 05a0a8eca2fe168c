// Preset store timings. Listing is what the user waits for when opening the
// PRESETS menu: a folder of 1000 presets and 1000 other files should list in
// well under 50 ms.

#include "params/Parameters.h"
#include "talvor/presets/PresetStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace talvor::presets;

/** A populated preset folder that lives for the whole run. */
class BenchFolder
{
public:
    // Builds a fresh folder under the system temp directory holding 1000 serialized presets and
    // 1000 unrelated 512-byte .wav files, so listing has to filter as well as read; the process
    // exits if the folder cannot be created.
    BenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "talvor-presets-bench-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why root is taken from pattern
        // afterwards.
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::exit (1);
        }
        root = pattern;

        for (int i = 0; i < 1000; ++i)
        {
            // Preset i sets each kept parameter to (i % 100) / 100; for example, preset 257 holds
            // 0.57 throughout.
            Preset preset { "Srvn", "Preset " + std::to_string (i), {}, {} };
            // The parameters a user preset of this product holds: all but the three it leaves alone.
            for (const auto& row : sorvane::params::table)
            {
                namespace id = sorvane::params::ids;
                const std::string_view name = row.id;
                if (name != id::bypass && name != id::listen && name != id::output)
                    preset.params.emplace_back (row.id, static_cast<float> (i % 100) / 100.0f);
            }

            std::string text;
            serialize (preset, text);
            // loadOnePreset reads "Preset 500.tlpreset" directly, so it relies on this naming
            // yielding that file for preset 500.
            write (fileStemFor (preset.name) + presetExtension, text);
            write ("other-" + std::to_string (i) + ".wav", std::string (512, 'x'));
        }
    }

    ~BenchFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all (root, ec);
    }

    Store store() const { return Store { "Srvn", { root.string() } }; }
    const fs::path& path() const { return root; }

private:
    void write (const std::string& name, const std::string& bytes)
    {
        std::ofstream out (root / name, std::ios::binary);
        out << bytes;
    }

    fs::path root;
};

BenchFolder& folder()
{
    // Built once, on the first benchmark's first call, which comes before its timed loop; removed
    // when statics are destroyed at exit.
    static BenchFolder instance;
    return instance;
}

void listThousandPresets (benchmark::State& state)
{
    const auto store = folder().store();
    std::size_t listed = 0;
    for (auto _ : state)
    {
        auto entries = store.list();
        listed = entries.size();
        benchmark::DoNotOptimize (entries);
    }
    // Checked after timing: a count other than 1000 means presets were lost or other files were
    // listed.
    if (listed != 1000)
        state.SkipWithError ("expected 1000 presets");
    state.counters["presets"] = static_cast<double> (listed);
}
BENCHMARK (listThousandPresets)->Unit (benchmark::kMillisecond);

void loadOnePreset (benchmark::State& state)
{
    const auto store = folder().store();
    const auto path = (folder().path() / "Preset 500.tlpreset").string();
    for (auto _ : state)
    {
        Preset preset;
        auto result = store.load (path, preset);
        if (! result.ok())
            state.SkipWithError (result.message.c_str());
        benchmark::DoNotOptimize (preset);
    }
}
BENCHMARK (loadOnePreset)->Unit (benchmark::kMicrosecond);

void saveOnePreset (benchmark::State& state)
{
    const auto store = folder().store();
    // Saves one preset holding only amount, under the same name on every iteration.
    Preset preset { "Srvn", "Bench save", { { sorvane::params::ids::amount, 0.5f } }, {} };
    for (auto _ : state)
    {
        auto result = store.save (preset, true);
        if (! result.ok())
            state.SkipWithError (result.message.c_str());
    }
}
BENCHMARK (saveOnePreset)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
