#pragma once

// Reads the headless program's TSV back: lines of tab-separated fields, the
// first line the header, with the escapes the writer uses undone (\t \n \r
// \\ and \xHH). Each record maps the header's names to its fields.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillark::testing {

class TsvReader {
  public:
    explicit TsvReader(std::string_view text) {
        bool first = true;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            std::vector<std::string> fields = Split(line);
            if (first) {
                header = std::move(fields);
                first = false;
                continue;
            }
            if (fields.size() != header.size()) {
                malformed.emplace_back(line);
                continue;
            }
            std::map<std::string, std::string> record;
            for (size_t i = 0; i < fields.size(); ++i) {
                record[header[i]] = std::move(fields[i]);
            }
            records.push_back(std::move(record));
        }
    }

    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> records;
    // Lines whose field count is not the header's.
    std::vector<std::string> malformed;

  private:
    static std::vector<std::string> Split(std::string_view line) {
        std::vector<std::string> fields(1);
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\t') {
                fields.emplace_back();
            } else if (c == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                if (next == 'x' && i + 2 < line.size()) {
                    fields.back() += static_cast<char>(
                        std::stoi(std::string(line.substr(i + 1, 2)), nullptr, 16));
                    i += 2;
                } else {
                    fields.back() += next == 't'   ? '\t'
                                     : next == 'n' ? '\n'
                                     : next == 'r' ? '\r'
                                                   : next;
                }
            } else {
                fields.back() += c;
            }
        }
        return fields;
    }
};

}  // namespace quillark::testing
