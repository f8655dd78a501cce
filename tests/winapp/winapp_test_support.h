#pragma once

// What the window tests share: the sample data on a loopback server, the
// window's pixels read back through the imaging component, and the message
// loop run until something holds.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <wincodec.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_http_server.h"
#include "winapp/com_pointer.h"

namespace quillark::testing {

// The sample data (tools/demo-data) at the addresses --endpoints expects, as
// the demo's fixture server serves it.
class DemoDataServer {
  public:
    DemoDataServer() {
        const std::map<std::string, std::string> files = {
            {"/lol/box/gameserver.json", "gameserver.json"},
            {"/act/a20150326dqpd/js/LOL_SERVER_STATUS.js", "LOL_SERVER_STATUS.js"},
            {"/lol/act/a20150325ServerStatus/getServerStatus.php", "getServerStatus.php"},
            {"/comm-htdocs/js/game_area/lol_server_select.js", "lol_server_select.js"},
        };
        for (const auto& [path, file] : files) {
            server_.server().Get(
                path, [body = Read(file)](const httplib::Request&, httplib::Response& response) {
                    response.set_content(body, "application/octet-stream");
                });
        }
        server_.server().Get("/service/getIpInfo.php", [locations = Read("ipinfo.json")](
                                                           const httplib::Request& request,
                                                           httplib::Response& response) {
            response.set_content(LocationOf(locations, request.get_param_value("ip")),
                                 "application/json");
        });
        server_.Start();
    }

    std::string BaseUrl() const { return "http://" + server_.HostPort(); }
    std::string Url(std::string_view path) const { return server_.Url(path); }

  private:
    static std::string Read(const std::string& file) {
        std::ifstream in(std::string(QUILLARK_DEMO_DATA) + "/" + file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The sample's answer for `address`: the object under its key in
    // ipinfo.json (one object per address, no braces in its strings).
    static std::string LocationOf(const std::string& locations, const std::string& address) {
        const std::size_t key = locations.find("\"" + address + "\":");
        const std::size_t open = key == std::string::npos ? key : locations.find('{', key);
        if (open == std::string::npos) {
            return R"({"code":1,"data":"invalid ip"})";
        }
        int depth = 0;
        std::size_t end = open;
        for (; end < locations.size(); ++end) {
            depth += locations[end] == '{' ? 1 : locations[end] == '}' ? -1 : 0;
            if (depth == 0) {
                break;
            }
        }
        return locations.substr(open, end - open + 1);
    }

    LoopbackHttpServer server_;
};

// Runs the thread's messages until `done` holds or `timeout` passes; whether it held.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs the thread's messages for `time`.
inline void Pump(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// A picture's pixels, top-down rows of 8-bit BGRA.
class Picture {
  public:
    Picture() = default;
    Picture(int width, int height, std::vector<std::uint8_t> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}

    // A PNG file, decoded by the imaging component; none when unreadable.
    static std::optional<Picture> ReadPng(const std::wstring& path) {
        ComPointer<IWICImagingFactory> factory;
        ComPointer<IWICBitmapDecoder> decoder;
        ComPointer<IWICBitmapFrameDecode> frame;
        ComPointer<IWICFormatConverter> converter;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(factory.Receive()))) ||
            FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                      WICDecodeMetadataCacheOnDemand,
                                                      decoder.Receive())) ||
            FAILED(decoder->GetFrame(0, frame.Receive())) ||
            FAILED(factory->CreateFormatConverter(converter.Receive())) ||
            FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA,
                                         WICBitmapDitherTypeNone, nullptr, 0,
                                         WICBitmapPaletteTypeCustom))) {
            return std::nullopt;
        }
        UINT width = 0;
        UINT height = 0;
        frame->GetSize(&width, &height);
        std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
        if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()),
                                         pixels.data()))) {
            return std::nullopt;
        }
        return Picture(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgb At(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 4;
        return {pixels_[at + 2], pixels_[at + 1], pixels_[at]};
    }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

inline int Distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

// `control`'s rectangle in the coordinates of its top-level window's
// picture (frame included, as the screenshot holds it).
inline RECT RectInWindowPicture(HWND control, RECT rect) {
    HWND top = GetAncestor(control, GA_ROOT);
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    RECT window{};
    GetWindowRect(top, &window);
    OffsetRect(&rect, -window.left, -window.top);
    return rect;
}

// A file for what a test saves, kept for a look after the run.
inline std::wstring ArtifactPath(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"quillark-" + name;
}

}  // namespace quillark::testing
