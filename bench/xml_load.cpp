// XmlTree::load against pugixml on the same ~1 MB offer answer; prints the
// ratio of their times measured in this run.
//
//   xml_load [--write-fixture PATH] [benchmark flags]

#include "xml/xml_tree.h"
#include "xml_load_fixture.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>

namespace {

const std::string& fixture() {
  static const std::string document = kestrani::bench::make_offer_answer();
  return document;
}

void xmltree_load(benchmark::State& state) {
  const std::string& data = fixture();
  for (auto _ : state) {
    kestrani::XmlTree tree;
    bool ok = tree.load(data, true, true);
    benchmark::DoNotOptimize(ok);
    if (!ok || tree.child_count("rsp/Responses/Response/Result/result/toReturn/skuInfos") != 30)
      state.SkipWithError("XmlTree did not load the fixture");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void pugixml_load(benchmark::State& state) {
  const std::string& data = fixture();
  for (auto _ : state) {
    pugi::xml_document document;
    auto result =
        document.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8);
    benchmark::DoNotOptimize(result);
    if (!result)
      state.SkipWithError("pugixml did not load the fixture");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

BENCHMARK(xmltree_load)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(pugixml_load)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median CPU time per iteration while printing as
// usual: CPU time holds steady on a machine that is busy with other work.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred)
        continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      else if (run.run_type == Run::RT_Iteration && !times_.count(run.run_name.function_name))
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

private:
  std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--write-fixture") == 0) {
    std::ofstream(argv[2], std::ios::binary) << fixture();
    return 0;
  }
  // Large blocks stay in the heap instead of being mapped and unmapped on
  // every load: otherwise whichever parser runs first pays page faults that
  // the other does not.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  std::printf("fixture: %zu bytes\n", fixture().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.time("xmltree_load");
  const double theirs = reporter.time("pugixml_load");
  if (ours <= 0 || theirs <= 0) {
    std::printf("ratio not measured\n");
    return 1;
  }
  std::printf("XmlTree::load / pugixml load, CPU time: %.2f (goal: at most 3)\n", ours / theirs);
  return 0;
}
