// The one place in the process where the current skin lives: a built-in
// element per type, the extra elements a skin adds under numeric keys, and
// the caption tooltip texts.
//
// A skin file is read into a fresh set of elements that replaces the
// current one only when the whole file was read, so a damaged file leaves
// the previous skin untouched. Painters therefore never keep an element's
// address: they ask the store for it whenever they paint, and the apply
// step tells every registered painter class that a new skin is in.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "glimra/skin_element.h"

namespace glimra {

// Size of the type table (types 0 to 99; only 1 to 29 and 31 are built in).
inline constexpr int32_t kTypeTableSize = 100;
// The inflated stream may be at most this large, whatever a trailer claims.
inline constexpr uint32_t kMaxInflatedBytes = 256u * 1024 * 1024;
// DEFLATE's best case: about 1032 output bytes per input byte.
inline constexpr uint64_t kMaxDeflateRatio = 1032;

enum class LoadResult {
    ok,
    open_failed,
    no_memory,
    inflate_failed,
    damaged,  // ended inside an element, a bad extra type or a duplicate key
};

// Texts of the caption buttons' tooltips in one language.
struct CaptionTips {
    QString minimise, maximise, close, restore;
};
inline constexpr int kCaptionTipRows = 10;

// Row of the caption tooltip table for a Windows language identifier
// (primary language in the low 10 bits, sublanguage above).
int caption_tip_row(uint16_t language_id);
const CaptionTips& caption_tips(int row);
// The language identifier of the system's locale, as far as the table
// tells languages apart.
uint16_t system_language_id();

// The elements of one skin.
class SkinSet {
public:
    SkinSet();

    SkinElement* builtin(int32_t type) const;
    SkinElement* createElement(int32_t key, int32_t type);
    SkinElement* findElement(int32_t key, int32_t type) const;
    size_t extraCount() const { return extras_.size(); }
    void releaseAll();
    void clearExtras() { extras_.clear(); }

private:
    friend class SkinStore;
    friend bool read_skin_stream(std::span<const uint8_t> stream, SkinSet& set);
    struct Extra {
        std::unique_ptr<SkinElement> element;
        int32_t type;
        int32_t key;
    };
    std::array<std::unique_ptr<SkinElement>, kTypeTableSize> table_;
    std::vector<Extra> extras_;
};

// Reads an inflated stream into `set` (its built-ins and extras). False when
// the stream ends inside an element, an extra names a type outside 1 to 31
// or repeats a key.
bool read_skin_stream(std::span<const uint8_t> stream, SkinSet& set);

class SkinStore {
public:
    static SkinStore& instance();

    // Reads the skin file at `path` and applies it; 1 on success, 0 otherwise
    // (the reason was reported to the report sink).
    int32_t load(const QString& path);
    LoadResult loadFile(const QString& path);
    // Applies a skin from the file's bytes already in memory.
    LoadResult loadBytes(std::span<const uint8_t> file);

    // Lets go of the pictures of the built-ins and empties the extra list.
    void clear();
    SkinElement* createElement(int32_t key, int32_t type) { return set_->createElement(key, type); }
    SkinElement* findElement(int32_t key, int32_t type) const {
        return set_->findElement(key, type);
    }
    // The built-in element of `type` (1 to 29, 31), null otherwise.
    SkinElement* builtin(int32_t type) const { return set_->builtin(type); }
    template <typename T>
    T* builtinAs(int32_t type) const {
        return dynamic_cast<T*>(builtin(type));
    }
    size_t extraCount() const { return set_->extraCount(); }
    bool loaded() const { return loaded_; }

    // A painter class's hook, told after every applied skin. `order` gives
    // the order in which the classes are told.
    using UseStoreElement = std::function<void(const SkinStore&)>;
    void registerPainterClass(int order, UseStoreElement hook);
    void applyToPainters();
    const CaptionTips& captionTips() const { return caption_tips(caption_row_); }

private:
    SkinStore();
    struct PainterClass {
        int order;
        UseStoreElement hook;
    };
    std::unique_ptr<SkinSet> set_;
    std::vector<PainterClass> painter_classes_;
    bool loaded_ = false;
    int caption_row_ = 0;
};

// The first and the retry buffer sizes for a file of `file_size` bytes whose
// trailer names `trailer_length`; each is capped by the deflate ratio and
// kMaxInflatedBytes.
uint64_t first_inflate_capacity(uint64_t file_size);
uint64_t retry_inflate_capacity(uint64_t file_size, uint32_t trailer_length);

}  // namespace glimra
