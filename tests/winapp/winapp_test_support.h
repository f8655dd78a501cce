#pragma once

// What the window tests share: the sample data on a loopback server, the
// window's pixels read back through the imaging component, and the message
// loop run until something holds.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <httplib.h>
#include <wincodec.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "winapp/com_pointer.h"

namespace quillark::testing {

// The sample data (tools/demo-data) at the addresses --endpoints expects, as
// the demo's fixture server serves it, on 127.0.0.1; every answer after
// `delay`, so that a pass can be made to take a while.
class DemoDataServer {
  public:
    explicit DemoDataServer(std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : port_(server_.bind_to_any_port("127.0.0.1")) {
        const std::map<std::string, std::string> files = {
            {"/lol/box/gameserver.json", "gameserver.json"},
            {"/act/a20150326dqpd/js/LOL_SERVER_STATUS.js", "LOL_SERVER_STATUS.js"},
            {"/lol/act/a20150325ServerStatus/getServerStatus.php", "getServerStatus.php"},
            {"/comm-htdocs/js/game_area/lol_server_select.js", "lol_server_select.js"},
        };
        for (const auto& [path, file] : files) {
            server_.Get(path, [body = Read(file), delay](const httplib::Request&,
                                                         httplib::Response& response) {
                std::this_thread::sleep_for(delay);
                response.set_content(body, "application/octet-stream");
            });
        }
        server_.Get("/service/getIpInfo.php",
                    [locations = nlohmann::json::parse(Read("ipinfo.json"), nullptr, false)](
                        const httplib::Request& request, httplib::Response& response) {
                        response.set_content(LocationOf(locations, request.get_param_value("ip")),
                                             "application/json");
                    });
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~DemoDataServer() {
        server_.stop();
        thread_.join();
    }
    DemoDataServer(const DemoDataServer&) = delete;
    DemoDataServer& operator=(const DemoDataServer&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    static std::string Read(const std::string& file) {
        std::ifstream in(std::string(QUILLARK_DEMO_DATA) + "/" + file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The sample's answer for `address`, as the fixture server gives it.
    static std::string LocationOf(const nlohmann::json& locations, const std::string& address) {
        if (locations.is_object() && locations.contains(address)) {
            return locations[address].dump(-1, ' ', true);
        }
        return R"({"code":1,"data":"invalid ip"})";
    }

    httplib::Server server_;
    int port_;
    std::thread thread_;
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
        const auto at = static_cast<std::size_t>((y * width_ + x) * 4);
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
