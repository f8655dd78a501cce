/*
 * Two owners, one for any GDI handle type and one for an image list, each start empty and release
 * what they hold with DeleteObject or ImageList_Destroy when given a new handle or when destroyed.
 * Neither can be copied or moved, so one owner alone releases each handle; Get lends the handle
 * without giving up ownership.
 */
#pragma once

// Ownership of a GDI object or an image list: deleted when it goes.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <utility>

namespace quillark {

template <typename Handle>
class GdiObject {
  public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject& operator=(Handle handle) {
        Reset();
        handle_ = handle;
        return *this;
    }

    Handle Get() const { return handle_; }

  private:
    // Setting the handle back to null lets the destructor run after an assignment without deleting
    // twice.
    void Reset() {
        if (handle_ != nullptr) {
            DeleteObject(handle_);
            handle_ = nullptr;
        }
    }

    Handle handle_ = nullptr;
};

class ImageListHandle {
  public:
    ImageListHandle() = default;
    ~ImageListHandle() { Reset(); }
    ImageListHandle(const ImageListHandle&) = delete;
    ImageListHandle& operator=(const ImageListHandle&) = delete;
    ImageListHandle& operator=(HIMAGELIST list) {
        Reset();
        list_ = list;
        return *this;
    }

    HIMAGELIST Get() const { return list_; }

  private:
    void Reset() {
        if (list_ != nullptr) {
            ImageList_Destroy(list_);
            list_ = nullptr;
        }
    }

    HIMAGELIST list_ = nullptr;
};

}  // namespace quillark
