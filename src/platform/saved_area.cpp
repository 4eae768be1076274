/*
 * Copies a screen rectangle into heap memory on construction and draws it back on request, while
 * one running total shared by all live areas is held against a limit.
 */
#include "platform/saved_area.h"

#include <new>

#include "platform/graphics.h"
#include "platform/internal/runtime_state.h"

namespace plat {

namespace {
long long& memoryLimit = rt.imageMemory.limit;
long long& memoryInUse = rt.imageMemory.inUse;
}  // namespace

void limitImageMemory(long long bytes) { memoryLimit = bytes; }

SavedArea::SavedArea(int left, int top, int right, int bottom) : left_(left), top_(top) {
    std::size_t size = imagesize(left, top, right, bottom);
    // A negative limit switches the test off. Returning here leaves buffer_ null and size_ zero,
    // so the destructor subtracts nothing.
    if (memoryLimit >= 0 && memoryInUse + static_cast<long long>(size) > memoryLimit) return;
    buffer_.reset(new (std::nothrow) unsigned char[size]);
    if (!buffer_) return;
    size_ = size;
    memoryInUse += static_cast<long long>(size);
    getimage(left, top, right, bottom, buffer_.get());
}

SavedArea::~SavedArea() { memoryInUse -= static_cast<long long>(size_); }

void SavedArea::restore() const { putAt(left_, top_); }

void SavedArea::putAt(int left, int top) const {
    if (buffer_) putimage(left, top, buffer_.get(), COPY_PUT);
}

}  // namespace plat
