// Load and save times of a large show: 20 pages of 8 x 8 slots, every slot with a file, some
// playlists, markers and scene messages. Run by hand; Google Benchmark reports the median of
// the repetitions.
#include "model/ConfigurationFile.h"
#include "model/JsonValues.h"
#include "ModelTestSupport.h"

#include <benchmark/benchmark.h>

using namespace zentrel::model;

namespace
{
    // Owns the temporary folder with the show's files and the saved show.json, and deletes it all
    // at the end.
    struct Fixture
    {
        Fixture()
        {
            // A name not yet in use keeps the final recursive delete away from another run's
            // folder.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("zentrel-show-benchmark", {});
            folder.createDirectory();
            show = zentrel::test::makeShow (folder, 20, 8, 8);
            lists = zentrel::test::makeConfigLists();
            file = folder.getChildFile ("show.json");
            // Saved here so that the load benchmarks have their file even when saveShow is
            // filtered out.
            ConfigurationWriter::saveConfiguration (file, show, lists.oscHosts, lists.midiDevices, lists.mqttBrokers);
        }
        ~Fixture() { folder.deleteRecursively(); }

        juce::File folder, file;
        ShowDocument show;
        zentrel::test::ConfigLists lists;
    };

    Fixture& fixture()
    {
        // Built on the first call and shared from then on. The benchmarks fetch it before their
        // loops, so building it is not timed; it is destroyed when the program exits.
        static Fixture f;
        return f;
    }

    void loadShow (benchmark::State& state)
    {
        auto& f = fixture();
        for (auto _ : state)
        {
            // The page count must agree with the 20 given to makeShow, or a good load is reported
            // as failed.
            auto result = ConfigurationReader::readFile (f.file);
            if (! result.ok || result.show.pages.size() != 20)
                state.SkipWithError ("load failed");
            benchmark::DoNotOptimize (result);
        }
        state.counters["bytes"] = (double) f.file.getSize();
    }

    void saveShow (benchmark::State& state)
    {
        auto& f = fixture();
        for (auto _ : state)
        {
            // Writes the same show over the fixture's file, so the load benchmarks may run before
            // or after it.
            auto r = ConfigurationWriter::saveConfiguration (f.file, f.show, f.lists.oscHosts, f.lists.midiDevices, f.lists.mqttBrokers);
            if (r.failed())
                state.SkipWithError ("save failed");
        }
    }

    // The document built and formatted in memory: the save without the disk.
    void buildAndFormat (benchmark::State& state)
    {
        auto& f = fixture();
        for (auto _ : state)
        {
            auto doc = ConfigurationWriter::buildDocument (f.show, f.file, f.lists.oscHosts, f.lists.midiDevices, f.lists.mqttBrokers);
            benchmark::DoNotOptimize (json::toText (doc, true));
        }
    }

    void buildOnly (benchmark::State& state)
    {
        auto& f = fixture();
        // The time of buildAndFormat less this one is roughly the cost of the formatting.
        for (auto _ : state)
            benchmark::DoNotOptimize (ConfigurationWriter::buildDocument (f.show, f.file, f.lists.oscHosts, f.lists.midiDevices, f.lists.mqttBrokers));
    }

    // With the show moved away from its media's recorded paths, every file is found by its
    // relative path.
    void loadMovedShow (benchmark::State& state)
    {
        auto& f = fixture();
        // Only the recorded folder is replaced. moved.json stays beside the media, so the relative
        // paths still lead to them; all this is done before the timed loop.
        auto text = f.file.loadFileAsString().replace (f.folder.getFullPathName(), "/nonexistent/old/place");
        auto moved = f.folder.getChildFile ("moved.json");
        moved.replaceWithText (text);
        for (auto _ : state)
            benchmark::DoNotOptimize (ConfigurationReader::readFile (moved));
    }
}

// Real time is used because waiting for the disk takes no processor time and would otherwise be
// missed.
BENCHMARK (loadShow)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true)->UseRealTime();
BENCHMARK (saveShow)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true)->UseRealTime();
BENCHMARK (buildAndFormat)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true)->UseRealTime();
BENCHMARK (buildOnly)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true)->UseRealTime();
BENCHMARK (loadMovedShow)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true)->UseRealTime();

int main (int argc, char** argv)
{
    // Takes the benchmark options out of the arguments, so it has to come before the run.
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
