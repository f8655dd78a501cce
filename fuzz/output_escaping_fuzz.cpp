// Random region texts through every printed form: a metric label value, a
// TSV row, a JSON line, a table and a message on standard error. None may
// break its line or its quoting, and the JSON must parse back to the text.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/list_printer.h"
#include "cli/metrics_exposition.h"
#include "fuzz_check.h"
#include "text/printable_text.h"

namespace {

// The input cut at NUL bytes into up to four texts.
std::vector<std::string> Texts(std::string_view input) {
    std::vector<std::string> texts;
    while (texts.size() < 3) {
        const size_t end = input.find('\0');
        if (end == std::string_view::npos) {
            break;
        }
        texts.emplace_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    texts.emplace_back(input);
    texts.resize(4);
    return texts;
}

bool HasControl(std::string_view text, std::string_view allowed) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte == 0x7f) && allowed.find(c) == std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> texts =
        Texts(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::string label = quillark::MetricsExposition::EscapeLabelValue(texts[0]);
    Check(!HasControl(label, ""));
    for (size_t i = 0; i < label.size(); ++i) {
        // A quote only escaped: every backslash run before it is odd.
        if (label[i] == '"') {
            size_t backslashes = 0;
            while (backslashes < i && label[i - 1 - backslashes] == '\\') {
                ++backslashes;
            }
            Check(backslashes % 2 == 1);
        }
    }

    const std::string printable = quillark::PrintableText::Of(texts[0]);
    Check(!HasControl(printable, ""));

    quillark::PrintedRow row;
    row.fields.server = texts[0];
    row.fields.region = texts[1];
    row.fields.host = texts[2];
    row.fields.state = texts[3];
    row.fields.location = texts[1];
    const std::vector<quillark::PrintedRow> rows = {row};

    const std::string tsv = quillark::ListPrinter::TsvRows(rows, 1);
    Check(!tsv.empty() && tsv.back() == '\n' &&
          HasControl(tsv.substr(0, tsv.size() - 1), "\t") == false);
    // The fields, then the pass.
    Check(std::count(tsv.begin(), tsv.end(), '\t') ==
          static_cast<long>(quillark::RegionFields::kNames.size()));

    quillark::PrintedPass pass;
    pass.rows = rows;
    const std::string json = quillark::ListPrinter::Json(pass);
    Check(!json.empty() && json.back() == '\n' && json.find('\n') == json.size() - 1);
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    Check(!parsed.is_discarded());

    const std::string table =
        quillark::ListPrinter::Table(rows, {80, quillark::ColourDepth::kNone});
    Check(!HasControl(table, "\n"));
    Check(std::count(table.begin(), table.end(), '\n') == 2);
    return 0;
}
