// The pattern objects against PCRE2 called directly on the same text already
// in UTF-16: what the wrapper costs, GBK conversions included.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/sys/allocator_policy.h"
#include "platform/text/text_codec.h"
#include "ratio_reporter.h"
#include "regex/pattern_object.h"

namespace {

// Group 1 is the key and group 2 the value of a quoted pair. For example,
// "domain":"host3.example.test" matches with $1 = domain.
constexpr const char* kPattern = "\"(\\w+)\":\"([^\"]*)\"";

// About 100 KB of catalogue-like GBK text.
const std::string& SampleGbk() {
    // A lambda in a function-local static builds the text once, on the first call. The loop
    // appends whole records until the UTF-8 text reaches 100 * 1024 bytes, so the last record can
    // go past that size. The GBK conversion happens here and is never timed.
    static const std::string text = [] {
        std::string utf8;
        for (int i = 0; utf8.size() < 100 * 1024; ++i) {
            utf8 += "{\"old_name\":\"艾欧尼亚" + std::to_string(i) +
                    "\",\"new_name\":\"电信一区\",\"domain\":\"host" + std::to_string(i) +
                    ".example.test\"},\n";
        }
        return quillark::TextCodec::Utf8ToGbk(utf8);
    }();
    return text;
}

// The same text as UTF-16, converted once, so the direct PCRE2 benchmarks start from text already
// in the library's code-unit width and pay no conversion.
const std::u16string& SampleUtf16() {
    static const std::u16string text = quillark::TextCodec::GbkToUtf16(SampleGbk());
    return text;
}

// Each direct benchmark builds one of these before its timed loop. The destructor frees the match
// data before the code it was created from.
struct DirectPcre2 {
    pcre2_code* code;
    pcre2_match_data* data;
    DirectPcre2() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // The pattern is converted because PCRE2 is built here with 16-bit code units.
        std::u16string pattern = quillark::TextCodec::Utf8ToUtf16(kPattern);
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.data()), pattern.size(),
                             PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, nullptr);
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        // The match data is sized from the pattern's capture groups and reused by every match and
        // substitute call.
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~DirectPcre2() {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    // Counts the matches, as Execute does.
    int CountMatches(const std::u16string& subject) const {
        int count = 0;
        PCRE2_SIZE offset = 0;
        // Each search resumes at the end of the previous match, ovector[1], and stops when
        // pcre2_match returns a negative code. The pattern cannot match fewer than six units
        // ("a":""), so the offset always advances.
        while (pcre2_match(code, reinterpret_cast<PCRE2_SPTR16>(subject.data()), subject.size(),
                           offset, 0, data, nullptr) >= 0) {
            ++count;
            offset = pcre2_get_ovector_pointer(data)[1];
        }
        return count;
    }
    std::u16string Substitute(const std::u16string& subject) const {
        // Replacing each match with its group 1 only shrinks the text: "k":"v" becomes k. The
        // result therefore fits in the subject's size, and the extra 16 units are spare.
        std::u16string out(subject.size() + 16, u'\0');
        PCRE2_SIZE length = out.size();
        std::u16string replacement = u"$1";
        pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR16>(subject.data()), subject.size(), 0,
                         PCRE2_SUBSTITUTE_GLOBAL, data, nullptr,
                         reinterpret_cast<PCRE2_SPTR16>(replacement.data()), replacement.size(),
                         reinterpret_cast<PCRE2_UCHAR16*>(out.data()), &length);
        // On return, pcre2_substitute has replaced the buffer size held in length with the length
        // it wrote, so this drops the unused tail.
        out.resize(length);
        return out;
    }
};

// Create is called outside the loop, so compiling is not timed. Execute takes the GBK text, so
// each iteration includes its conversions.
void BM_PatternObjectExecute(benchmark::State& state) {
    quillark::PatternObject pattern;
    pattern.Create(kPattern);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.Execute(SampleGbk()));
    }
}
BENCHMARK(BM_PatternObjectExecute)->Unit(benchmark::kMicrosecond);

void BM_Pcre2Execute(benchmark::State& state) {
    DirectPcre2 direct;
    for (auto _ : state) {
        benchmark::DoNotOptimize(direct.CountMatches(SampleUtf16()));
    }
}
BENCHMARK(BM_Pcre2Execute)->Unit(benchmark::kMicrosecond);

void BM_PatternObjectReplace(benchmark::State& state) {
    quillark::PatternObject pattern;
    pattern.Create(kPattern);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.Replace(SampleGbk(), "$1"));
    }
}
BENCHMARK(BM_PatternObjectReplace)->Unit(benchmark::kMicrosecond);

void BM_Pcre2Replace(benchmark::State& state) {
    DirectPcre2 direct;
    for (auto _ : state) {
        benchmark::DoNotOptimize(direct.Substitute(SampleUtf16()));
    }
}
BENCHMARK(BM_Pcre2Replace)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Measured as the program runs: with its heap policy.
    quillark::KeepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_PatternObjectExecute", "BM_Pcre2Execute",
                             "BM_PatternObjectReplace", "BM_Pcre2Replace"}) {
        if (!reporter.Has(name)) {
            return 0;  // a filtered run: no ratio to print
        }
    }
    // A ratio of sums weights the slower pair more. For example, times of 300 and 500 against 100
    // and 300 give 2.00, while the separate ratios are 3.00 and 1.67.
    double ours =
        reporter.Time("BM_PatternObjectExecute") + reporter.Time("BM_PatternObjectReplace");
    double direct = reporter.Time("BM_Pcre2Execute") + reporter.Time("BM_Pcre2Replace");
    std::printf("ratio pattern_execute_vs_pcre2 %.2f\n",
                reporter.Time("BM_PatternObjectExecute") / reporter.Time("BM_Pcre2Execute"));
    std::printf("ratio pattern_replace_vs_pcre2 %.2f\n",
                reporter.Time("BM_PatternObjectReplace") / reporter.Time("BM_Pcre2Replace"));
    std::printf("ratio pattern_vs_pcre2 %.2f\n", ours / direct);
    return 0;
}
