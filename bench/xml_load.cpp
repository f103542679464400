// XmlTree::load against pugixml on the same ~1 MB offer answer; prints the
// ratio of their times measured in this run (xml_ratio). Then the memory a load
// takes at its peak over the text's size, for the offer answer and for texts
// shaped to blow up (deep nesting, millions of empty elements, millions of
// attributes, the same declared GBK, CDATA sections): xml_bytes_ratio is the
// largest of these.
//
//   xml_load [--write-fixture PATH] [benchmark flags]

#include "xml/xml_tree.h"
#include "xml_load_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Every allocation of the program is counted, so that a load's peak is known.
namespace {
size_t g_live_bytes = 0;
size_t g_peak_bytes = 0;
bool g_counting = false; // loads run on the main thread only while counting
} // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p)
    throw std::bad_alloc();
  if (g_counting) {
    g_live_bytes += malloc_usable_size(p);
    g_peak_bytes = std::max(g_peak_bytes, g_live_bytes);
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p && g_counting)
    g_live_bytes -= std::min(g_live_bytes, malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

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

BENCHMARK(xmltree_load)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(pugixml_load)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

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

// Peak bytes allocated while loading data, over its size.
double load_ratio(const std::string& data) {
  g_live_bytes = 0;
  g_peak_bytes = 0;
  g_counting = true;
  {
    kestrani::XmlTree tree;
    tree.load(data, true, true);
  }
  g_counting = false;
  return static_cast<double>(g_peak_bytes) / static_cast<double>(data.size());
}

std::string repeated(size_t count, std::string_view open, std::string_view piece,
                     std::string_view close) {
  std::string data(open);
  data.reserve(open.size() + count * piece.size() + close.size());
  for (size_t i = 0; i < count; ++i)
    data += piece;
  data += close;
  return data;
}

void print_memory_ratios() {
  const size_t kCount = 2'000'000;
  std::string deep = repeated(kCount, "", "<e>", "");
  deep += repeated(kCount, "", "</e>", "");
  const std::pair<const char*, std::string> shapes[] = {
      {"offer answer", fixture()},
      {"nested 2,000,000 deep", std::move(deep)},
      {"2,000,000 empty elements", repeated(kCount, "<r>", "<a/>", "</r>")},
      {"2,000,000 attributes", repeated(kCount, "<r", " a=b", "/>")},
      {"2,000,000 empty elements with attributes", repeated(kCount, "<r>", "<a b=c/>", "</r>")},
      {"2,000,000 empty elements declared gbk",
       repeated(kCount, R"(<?xml version="1.0" encoding="gbk"?><r>)", "<a/>", "</r>")},
      {"1,000,000 elements with a CDATA section",
       repeated(kCount / 2, "<r>", "<a><![CDATA[]]></a>", "</r>")},
  };
  double worst = 0;
  for (const auto& [name, data] : shapes) {
    const double ratio = load_ratio(data);
    std::printf("load peak / text bytes, %s (%zu bytes): %.2f\n", name, data.size(), ratio);
    worst = std::max(worst, ratio);
  }
  std::printf("xml_bytes_ratio: %.2f\n", worst);
}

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
  // The two loaders' repetitions run in random turns, so that a machine busy
  // with other work slows both alike.
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  bool asked = false;
  for (int i = 1; i < argc; ++i)
    asked |= std::string_view(argv[i]).starts_with("--benchmark_enable_random_interleaving");
  if (!asked)
    arguments.push_back(interleaving.data());
  argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  std::printf("fixture: %zu bytes\n", fixture().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.time("xmltree_load");
  const double theirs = reporter.time("pugixml_load");
  print_memory_ratios();
  if (ours <= 0 || theirs <= 0) {
    std::printf("ratio not measured\n");
    return 1;
  }
  std::printf("XmlTree::load / pugixml load, CPU time (goal: at most 1.5)\n");
  std::printf("xml_ratio: %.2f\n", ours / theirs);
  return 0;
}
