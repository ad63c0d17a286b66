// The stream over a memory block, through the block calls of the backend: on Windows a
// block may move, so each read locks it.
#include "platform/com.h"

#include <cstring>
#include <string>

namespace {

// Lets a caller read and seek in an existing memory block through a reference-counted stream that
// keeps its own position. CreateStreamOnHGlobal hands it out with one reference, the caller's; the
// last Release deletes the object and, if asked for, frees the block. Otherwise the block stays
// the caller's and must outlive the stream.
class MemoryStream final : public IStream {
public:
    MemoryStream(HGLOBAL block, bool deleteOnRelease)
        : m_block(block), m_deleteOnRelease(deleteOnRelease) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        // Turned into strings so that the text is compared and not the pointers.
        if (std::string(iid) != IStream::IID && std::string(iid) != "IUnknown") {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG left = --m_refs;
        if (left == 0) {
            if (m_deleteOnRelease)
                GlobalFree(m_block);
            delete this;
        }
        return left;
    }

    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        std::size_t size = GlobalSize(m_block);
        // Seek may go past the end, where the unsigned subtraction would wrap: size 10 and
        // position 12 give 0 bytes.
        std::size_t available = size > m_position ? size - m_position : 0;
        std::size_t count = bytes < available ? bytes : available;
        // An empty read may come with no buffer at all.
        if (count > 0) {
            std::memcpy(buffer, static_cast<char*>(GlobalLock(m_block)) + m_position, count);
            GlobalUnlock(m_block);
        }
        m_position += count;
        if (read)
            *read = ULONG(count);
        // A short read still delivers what there is: asked for 4 bytes at position 8 of 10, it
        // copies 2 and returns S_FALSE.
        return count == bytes ? S_OK : S_FALSE;
    }

    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override {
        // Any origin other than the first two counts from the end: a move of -4 in a block of 10
        // bytes leads to 6.
        std::int64_t base = origin == STREAM_SEEK_SET   ? 0
                            : origin == STREAM_SEEK_CUR ? std::int64_t(m_position)
                                                        : std::int64_t(GlobalSize(m_block));
        std::int64_t target = base + move;
        // Checked before anything is stored, so a refused seek leaves the position as it was.
        if (target < 0)
            return E_INVALIDARG;
        m_position = std::size_t(target);
        if (newPosition)
            *newPosition = m_position;
        return S_OK;
    }

    std::uint64_t Size() const override { return GlobalSize(m_block); }

private:
    ~MemoryStream() = default;

    HGLOBAL m_block;
    bool m_deleteOnRelease;
    ULONG m_refs = 1;
    std::size_t m_position = 0;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    // On failure the block remains the caller's to free, even with deleteOnRelease set.
    if (!block)
        return E_INVALIDARG;
    *stream = new MemoryStream(block, deleteOnRelease != FALSE);
    return S_OK;
}
