/*
 * Renders the Prometheus text exposition. Collect keeps the board's regions that have sent a probe
 * or failed to send one and pairs each with its history summary. Render writes one family after
 * another, each a HELP and TYPE header followed by one series per region, then the program-wide
 * families. Label values pass through EscapeLabelValue and are made distinct per region before any
 * family is written, so a region carries the same labels in every family. Numbers pass through
 * FormatValue, which spells NaN and the infinities as the format expects.
 */
#include "cli/metrics_exposition.h"

#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "cli/region_fields.h"
#include "program/program_status.h"
#include "version.h"

namespace quillark {
namespace {

// The UTF-8 bytes of U+FFFD, written in place of invalid bytes and of characters that would break
// a line.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `i` and its code point;
// 0 when the bytes there are not one (overlong, surrogate, cut short...).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& code_point) {
    // Reads relative to `i`; the length check on the second byte's line runs before any byte past
    // the lead is read.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    size_t length = 0;
    // The second byte's range rejects overlong forms and surrogates: after E0 it must be A0..BF
    // (below that is under U+0800), after ED 80..9F (above is D800..DFFF), after F0 90..BF, after
    // F4 80..8F (above is past U+10FFFF).
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // 80..C1 and F5..FF never begin a sequence; C0 and C1 could only start overlong two-byte
        // forms.
        return 0;
    }
    if (i + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    // The lead keeps 7 - length payload bits; for length 3 the mask is 0xFF >> 4 = 0x0F. E2 82 AC
    // gives 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    code_point = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        // The second byte was range-checked already; the later ones only need the 10xxxxxx
        // continuation form.
        if (k > 1 && (byte(k) & 0xC0) != 0x80) {
            return 0;
        }
        code_point = (code_point << 6) | (byte(k) & 0x3F);
    }
    return length;
}

// Characters that a line-oriented reader could act on or split at.
bool BreaksTheLine(char32_t code_point) {
    // C0 controls, DEL and the C1 range, plus the Unicode line and paragraph separators.
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) ||
           code_point == 0x2028 || code_point == 0x2029;
}

// The labels of a region's series, escaped: the one place they are put
// together.
std::string SeriesLabels(std::string_view server, const MetricsRegion& region) {
    // Each value is escaped on its own, so a quote inside one cannot end its label early.
    return "server=\"" + MetricsExposition::EscapeLabelValue(server) + "\",region=\"" +
           MetricsExposition::EscapeLabelValue(region.region) + "\",host=\"" +
           MetricsExposition::EscapeLabelValue(region.host) + "\",probe=\"" +
           MetricsExposition::EscapeLabelValue(region.probe) + "\"";
}

// Each region's labels, made distinct after escaping (see Render).
std::vector<std::string> DistinctLabels(const std::vector<MetricsRegion>& regions) {
    std::vector<std::string> labels;
    labels.reserve(regions.size());
    // Every label set already emitted; a later region whose escaped labels match one gets a
    // numbered server instead.
    std::unordered_set<std::string> taken;
    // The next suffix to try for labels already taken, so that a catalogue
    // repeating one region many times costs no more than as many regions.
    std::unordered_map<std::string, int> next_copy;
    for (const MetricsRegion& region : regions) {
        const std::string plain = SeriesLabels(region.server, region);
        std::string text = plain;
        // Three regions with the same labels get servers "X", "X #2" and "X #3". If another region
        // is really named "X #2", the copy skips that taken set and moves on to "#3". The suffix
        // is added before escaping.
        if (!taken.insert(text).second) {
            // try_emplace starts the counter at 2 only on the first repeat of a plain label; later
            // repeats resume where it stopped.
            int& copy = next_copy.try_emplace(plain, 2).first->second;
            do {
                text = SeriesLabels(region.server + " #" + std::to_string(copy++), region);
            } while (!taken.insert(text).second);
        }
        labels.push_back(std::move(text));
    }
    return labels;
}

std::string Seconds(const std::optional<std::chrono::system_clock::time_point>& time) {
    // A missing time writes 0, which the help texts give as never, or as before the first pass.
    if (!time) {
        return "0";
    }
    // Cut to milliseconds, so the value has at most three decimals: 1500 ms since the epoch gives
    // 1.5.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch());
    return MetricsExposition::FormatValue(static_cast<double>(ms.count()) / 1000.0);
}

void Header(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void Sample(std::string& out, std::string_view name, const std::string& labels,
            const std::string& value) {
    out.append(name);
    // Program-wide samples pass empty labels and get no braces at all.
    if (!labels.empty()) {
        out.append("{").append(labels).append("}");
    }
    out.append(" ").append(value).append("\n");
}

void Histogram(std::string& out, const std::string& labels, const RegionSummary& summary) {
    constexpr std::string_view kBucket = "quillark_probe_rtt_seconds_bucket";
    // Buckets are cumulative: each le sample counts the answers at or below its bound. Per-bucket
    // counts 3 and 5 give le samples of 3 and 8.
    std::uint64_t cumulative = 0;
    for (size_t i = 0; i < RegionHistory::kBucketBounds.size(); ++i) {
        cumulative += summary.buckets[i];
        Sample(out, kBucket,
               labels + ",le=\"" + MetricsExposition::FormatValue(RegionHistory::kBucketBounds[i]) +
                   "\"",
               std::to_string(cumulative));
    }
    // The extra last bucket holds the answers above the largest bound, so the +Inf sample is the
    // total, and _count repeats it.
    cumulative += summary.buckets.back();
    Sample(out, kBucket, labels + ",le=\"+Inf\"", std::to_string(cumulative));
    Sample(out, "quillark_probe_rtt_seconds_sum", labels,
           MetricsExposition::FormatValue(summary.rtt_sum_seconds));
    Sample(out, "quillark_probe_rtt_seconds_count", labels, std::to_string(cumulative));
}

// One family: its header, then a series per region made by `series`.
template <typename Series>
void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help,
            const std::vector<MetricsRegion>& regions, const std::vector<std::string>& labels,
            Series series) {
    Header(out, name, type, help);
    // `labels` is indexed alongside `regions`; DistinctLabels yields exactly one entry per region,
    // in order.
    for (size_t i = 0; i < regions.size(); ++i) {
        series(labels[i], regions[i].summary);
    }
}

void SourceFamilies(std::string& out, const MetricsProgram& program) {
    const std::pair<std::string_view, const SourceHealth&> sources[] = {
        {"catalogue", program.catalogue},
        {"status", program.status},
        {"location", program.location}};
    Header(out, "quillark_source_up", "gauge",
           "1 when the source's latest use gave something usable, 0 when it failed or has not "
           "been used yet (catalogue: read at start and again only while it could not be; "
           "status: every pass; location: with each catalogue).");
    // The same three sources, in the same order, appear in both source families.
    for (const auto& [source, health] : sources) {
        Sample(out, "quillark_source_up", "source=\"" + std::string(source) + "\"",
               health.up ? "1" : "0");
    }
    Header(out, "quillark_source_last_success_timestamp_seconds", "gauge",
           "When the source last gave something usable, in seconds since the epoch; 0 never.");
    for (const auto& [source, health] : sources) {
        Sample(out, "quillark_source_last_success_timestamp_seconds",
               "source=\"" + std::string(source) + "\"", Seconds(health.last_success));
    }
}

void ProgramFamilies(std::string& out, const MetricsProgram& program) {
    Header(out, "quillark_passes_total", "counter", "Test passes started since the program began.");
    Sample(out, "quillark_passes_total", "", std::to_string(program.passes));
    Header(out, "quillark_last_pass_timestamp_seconds", "gauge",
           "When the last test pass ended (every region measured or given up), in seconds since "
           "the epoch; 0 before the first.");
    Sample(out, "quillark_last_pass_timestamp_seconds", "", Seconds(program.last_pass_ended));
    SourceFamilies(out, program);
    Header(out, "quillark_build_info", "gauge", "The program's version, as a label (always 1).");
    Sample(out, "quillark_build_info",
           "version=\"" + MetricsExposition::EscapeLabelValue(program.version) + "\"", "1");
}

}  // namespace

MetricsProgram MetricsProgram::Of(const HistorySnapshot& history, const ProgramStatus& status) {
    // Brace initialisation follows MetricsProgram's field order: passes, last pass end, the three
    // source healths, version.
    return {history.Passes(),     history.LastPassEnded(), status.catalogue_health,
            status.status_health, status.location_health,  kVersion};
}

std::vector<MetricsRegion> MetricsExposition::Collect(const BoardSnapshot& board,
                                                      const HistorySnapshot& history,
                                                      std::string_view probe) {
    std::vector<MetricsRegion> regions;
    for (const auto& record : board.regions) {
        const RegionSummary* summary = history.Find(record->id);
        // A region appears once its first echo has ended or could not be
        // sent (and so has a state).
        if (summary == nullptr || summary->statistics.sent + summary->statistics.not_sent == 0) {
            continue;
        }
        // The trimmed display name becomes the server label; every region gets the same probe
        // label.
        regions.push_back({RegionFields::Trimmed(record->display_name), record->region_name,
                           record->host, *summary, std::string(probe)});
    }
    return regions;
}

std::string MetricsExposition::Render(const std::vector<MetricsRegion>& regions,
                                      const MetricsProgram& program) {
    // Computed once, before any family is written, so every family names a region by the same
    // labels.
    const std::vector<std::string> labels = DistinctLabels(regions);
    std::string out;
    Family(
        out, "quillark_probe_rtt_seconds", "histogram",
        "Round-trip times of the answered probes (ICMP echoes or TCP connects, as the probe label "
        "says) to each region's host.",
        regions, labels, [&](const std::string& series, const RegionSummary& summary) {
            Histogram(out, series, summary);
        });
    Family(out, "quillark_probe_sent_total", "counter", "Probes sent to each region's host.",
           regions, labels, [&](const std::string& series, const RegionSummary& summary) {
               Sample(out, "quillark_probe_sent_total", series,
                      std::to_string(summary.statistics.echoes_sent));
           });
    Family(out, "quillark_probe_received_total", "counter",
           "Probes to each region's host that were answered.", regions, labels,
           [&](const std::string& series, const RegionSummary& summary) {
               Sample(out, "quillark_probe_received_total", series,
                      std::to_string(summary.statistics.received));
           });
    Family(out, "quillark_probe_not_sent_total", "counter",
           "Probes (echoes or TCP connects) that could not be sent to the region's host (no "
           "address, no socket, a resource limit).",
           regions, labels, [&](const std::string& series, const RegionSummary& summary) {
               Sample(out, "quillark_probe_not_sent_total", series,
                      std::to_string(summary.statistics.not_sent));
           });
    Family(out, "quillark_echoes_lost_total", "counter",
           "Probes sent to each region's host that got no answer before the time-out (the name "
           "keeps the word echoes that dashboards already use).",
           regions, labels, [&](const std::string& series, const RegionSummary& summary) {
               Sample(out, "quillark_echoes_lost_total", series,
                      std::to_string(summary.statistics.Lost()));
           });
    Family(out, "quillark_resolve_failures_total", "counter",
           "Probes not sent because the region's host name did not resolve to an IPv4 address "
           "(counted in quillark_probe_not_sent_total as well).",
           regions, labels, [&](const std::string& series, const RegionSummary& summary) {
               Sample(out, "quillark_resolve_failures_total", series,
                      std::to_string(summary.statistics.unresolved));
           });
    Family(out, "quillark_probe_last_rtt_seconds", "gauge",
           "Round-trip time of the latest probe; NaN when it got no answer.", regions, labels,
           [&](const std::string& series, const RegionSummary& summary) {
               const std::optional<std::int64_t>& last = summary.statistics.last_us;
               // last_us is in microseconds: 1500 becomes 0.0015 seconds.
               Sample(out, "quillark_probe_last_rtt_seconds", series,
                      FormatValue(last ? static_cast<double>(*last) / 1e6 : std::nan("")));
           });
    Family(out, "quillark_probe_jitter_seconds", "gauge",
           "Smoothed variation of consecutive answered round-trip times (J += (|D| - J) / 16 "
           "per answer, as RTP estimates interarrival jitter); NaN until a probe is answered.",
           regions, labels, [&](const std::string& series, const RegionSummary& summary) {
               const LatencyStatistics& statistics = summary.statistics;
               // The received count, not the jitter value, decides NaN, so a jitter of exactly
               // zero after answers still prints 0.
               Sample(out, "quillark_probe_jitter_seconds", series,
                      FormatValue(statistics.received > 0 ? statistics.jitter_ms / 1000.0
                                                          : std::nan("")));
           });
    Family(out, "quillark_region_state", "gauge",
           "The state each region advertises now, as its state label (always 1).", regions, labels,
           [&](const std::string& series, const RegionSummary& summary) {
               // The state label comes after the region's own labels, escaped like them.
               Sample(out, "quillark_region_state",
                      series + ",state=\"" + EscapeLabelValue(summary.current_state) + "\"", "1");
           });
    // Program-wide families follow all per-region families.
    ProgramFamilies(out, program);
    return out;
}

std::string MetricsExposition::EscapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        char32_t code_point = 0;
        const size_t length = DecodeUtf8(value, i, code_point);
        // An invalid byte becomes one U+FFFD and decoding resumes at the next byte, so each byte
        // of a sequence cut short becomes its own replacement.
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Backslash, quote and line feed get the format's escapes. The other line-breaking
        // characters have no escape there, so they are replaced.
        if (code_point == '\\') {
            out += "\\\\";
        } else if (code_point == '"') {
            out += "\\\"";
        } else if (code_point == '\n') {
            out += "\\n";
        } else if (BreaksTheLine(code_point)) {
            out += kReplacement;
        } else {
            // A valid sequence is copied as its original bytes.
            out.append(value, i, length);
        }
        i += length;
    }
    return out;
}

std::string MetricsExposition::FormatValue(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    char text[32];
    // Without a format, to_chars writes the shortest text that reads back as the same double, such
    // as 0.25 for 0.25. If it fails, NaN is written so the line still parses.
    const auto [end, code] = std::to_chars(text, text + sizeof text, value);
    return code == std::errc() ? std::string(text, end) : "NaN";
}

}  // namespace quillark
