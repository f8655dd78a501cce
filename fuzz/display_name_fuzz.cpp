// Random catalogue old names (GBK bytes): the display name is the first four
// bytes, the last two characters of the numeral's value ("07", or ".5" for a
// fraction) and "区 ", whatever the numeral says, and it reaches the board as
// bounded UTF-8 that prints without control characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/region_board.h"
#include "catalogue/server_list_loader.h"
#include "fuzz_check.h"
#include "platform/text/text_codec.h"
#include "text/printable_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view old_name(reinterpret_cast<const char*>(data), size);
    const std::string name = quillark::ServerListLoader::DisplayName(old_name);
    const size_t prefix = std::min<size_t>(old_name.size(), 4);
    Check(name.size() == prefix + 2 + 3);
    Check(name.compare(0, prefix, old_name.substr(0, prefix)) == 0);
    Check(name.ends_with("\xc7\xf8 "));

    quillark::RegionBoard board;
    const std::string utf8 = quillark::TextCodec::GbkToUtf8(name);
    const quillark::RowId row =
        board.Reset({{utf8, quillark::TextCodec::GbkToUtf8(old_name), "127.0.0.2", ""}})[0];
    const auto region = board.Find(row);
    Check(region->display_name.size() <= quillark::RegionBoard::kMaxNameBytes);
    Check(region->region_name.size() <= quillark::RegionBoard::kMaxNameBytes);
    const std::string printed = quillark::PrintableText::Of(region->display_name);
    for (const char c : printed) {
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
    return 0;
}
