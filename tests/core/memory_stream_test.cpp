// The stream over a memory block: reads that stop at the end, seeks that refuse to go
// before the start, and the block freed with the last reference when the stream owns it.
#include "platform/com.h"
#include "tests/core/no_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a stream over a copy of text. The block has exactly strlen bytes and no terminator, so
// the stream's size is the text's length: 8 for "skin.png". With deleteOnRelease FALSE the caller
// must ask for the handle through block, because it has to free the block itself.
IStream* StreamOver(const char* text, BOOL deleteOnRelease, HGLOBAL* block = nullptr) {
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text));
    std::memcpy(GlobalLock(b), text, std::strlen(text));
    GlobalUnlock(b);
    if (block)
        *block = b;
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(b, deleteOnRelease, &stream), S_OK);
    return stream;
}

TEST(MemoryStream, ReadsAndSeeksStayInsideTheBlock) {
    IStream* stream = StreamOver("skin.png", TRUE);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), 8u);
    char buffer[16] = {};
    // 99 is a value no step would produce. It shows whether a call wrote its output: the refused
    // seek has to leave at untouched, so that row expects position 99.
    ULONG read = 99;
    std::uint64_t at = 99;
    struct Step {
        const char* name;
        std::int64_t move;
        DWORD origin;
        HRESULT seek;
        std::uint64_t position;
        ULONG ask;
        HRESULT result;
        std::string bytes;
    };
    // The steps share one stream, so their order matters: each starts where the one before
    // stopped. Reading "png" leaves position 8; seeking -9 from the end would be -1 and is
    // refused, so the next read still starts at 8 and gets nothing. The last row moves -20 from
    // position 20 and lands on 0.
    const Step steps[] = {
        {"a part from the start", 0, STREAM_SEEK_SET, S_OK, 0, 4, S_OK, "skin"},
        {"on from where it was", 0, STREAM_SEEK_CUR, S_OK, 4, 2, S_OK, ".p"},
        {"more than is left", 0, STREAM_SEEK_CUR, S_OK, 6, 10, S_FALSE, "ng"},
        {"at the end", 0, STREAM_SEEK_CUR, S_OK, 8, 1, S_FALSE, ""},
        {"back from the end", -3, STREAM_SEEK_END, S_OK, 5, 3, S_OK, "png"},
        {"before the start is refused", -9, STREAM_SEEK_END, E_INVALIDARG, 99, 2, S_FALSE, ""},
        {"past the end reads nothing", 20, STREAM_SEEK_SET, S_OK, 20, 2, S_FALSE, ""},
        {"back to the start", -20, STREAM_SEEK_CUR, S_OK, 0, 8, S_OK, "skin.png"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        at = 99;
        EXPECT_EQ(stream->Seek(s.move, s.origin, &at), s.seek);
        EXPECT_EQ(at, s.position);
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_EQ(stream->Read(buffer, s.ask, &read), s.result);
        EXPECT_EQ(read, s.bytes.size());
        EXPECT_EQ(std::string(buffer, read), s.bytes);
    }
    // An empty read may come with no buffer and no count.
    EXPECT_EQ(stream->Read(nullptr, 0, nullptr), S_OK);
    stream->Release();
}

TEST(MemoryStream, AnOwnedBlockGoesWithTheLastReferenceAndNoOtherOne) {
    int freed = core_test::blocksFreed;
    IStream* owning = StreamOver("png", TRUE);
    void* same = nullptr;
    // A successful query adds a reference, so the stream now has two. The first Release below must
    // leave the block alone and the second must free it.
    EXPECT_EQ(owning->QueryInterface(IStream::IID, &same), S_OK);
    EXPECT_EQ(same, owning);
    // Starts out non-null to prove that a failed query clears the caller's pointer.
    void* other = owning;
    EXPECT_EQ(owning->QueryInterface(IDispatch::IID, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    owning->Release();
    EXPECT_EQ(core_test::blocksFreed, freed);
    owning->Release();
    EXPECT_EQ(core_test::blocksFreed, freed + 1);

    HGLOBAL block = nullptr;
    IStream* borrowing = StreamOver("png", FALSE, &block);
    borrowing->Release();
    EXPECT_EQ(core_test::blocksFreed, freed + 1);
    // The block must still be readable after the stream that borrowed it is gone; the test then
    // frees it.
    EXPECT_EQ(std::memcmp(GlobalLock(block), "png", 3), 0);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(MemoryStream, NeedsABlockAndAPlaceForTheStream) {
    // A non-null start value shows that a refused call sets the result to null. The pointer is
    // compared but not dereferenced.
    IStream* stream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
    EXPECT_EQ(CreateStreamOnHGlobal(block, TRUE, nullptr), E_INVALIDARG);
    // The refused call did not take the block over, although it was asked to delete on release, so
    // it is still the test's to free.
    GlobalFree(block);
}

} // namespace
