// A screen rectangle kept while a window covers it, as the old programs did with imagesize,
// malloc and getimage. The memory is asked for without throwing: when it cannot be had, ok()
// is false and the caller opens no window, so nothing is ever drawn that could not be put back.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/graphics.h"

namespace plat {

class SavedArea {
public:
    SavedArea(int left, int top, int right, int bottom);
    explicit SavedArea(const Rect& r) : SavedArea(r.left, r.top, r.right, r.bottom) {}
    ~SavedArea();
    SavedArea(const SavedArea&) = delete;
    SavedArea& operator=(const SavedArea&) = delete;
    bool ok() const { return buffer_ != nullptr; }
    // Puts the rectangle back at its top-left corner with a plain copy.
    void restore() const;
    // Puts the kept picture with its top-left corner at (left, top), plain copy.
    void putAt(int left, int top) const;

private:
    int left_, top_;
    std::size_t size_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
};

// For tests: image memory beyond `bytes` in all live areas together is refused (a negative
// value lifts the limit).
void limitImageMemory(long long bytes);

}  // namespace plat
