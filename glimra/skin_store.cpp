/*
 * Turns the bytes of a skin file into the current set of elements and tells the painter classes
 * about it. A load runs from `loadFile` to `loadBytes`, which inflates the gzip member, and on to
 * `read_skin_stream`, which fills a new SkinSet; then the store swaps `set_` and calls the hooks.
 * Each failed result is reported before it is returned. The tooltip row is independent of skins:
 * it is chosen from the system locale when the store is constructed.
 */
#include "glimra/skin_store.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <new>

#include "glimra/face_text.h"
#include "glimra/gzip_member.h"
#include "glimra/report_sink.h"

namespace glimra {
namespace {

// A first guess at the inflated size; a skin that grows by more than this factor is decoded a
// second time into a larger buffer.
constexpr uint64_t kFirstPassRatio = 5;
constexpr uint64_t kRetrySlackBytes = 1024;

const QString kOpenFailed = QStringLiteral("打开皮肤文件失败");
const QString kNoMemory = QStringLiteral("读取皮肤过程中错误:分配内存失败");
const QString kInflateFailed = QStringLiteral("解压数据失败");
const QString kDamaged = QStringLiteral("读取皮肤过程中错误:皮肤数据不完整");

// The frame window type lies inside the range but gets no slot in the table. `createElement`
// checks the range alone, so that type is not refused there.
bool is_builtin_type(int32_t type) {
    return type >= kFirstElementType && type <= kLastElementType && type != kFrameWindowType;
}

// Zero-filled buffer, or empty when the memory is not there.
bool allocate(std::vector<uint8_t>& buffer, uint64_t size) {
    // A vector reports exhausted memory by throwing; catching it here lets the loader answer with
    // a result. Callers cap `size` at kMaxInflatedBytes, so the cast loses nothing.
    try {
        buffer.assign(static_cast<size_t>(size), 0);
        return true;
    } catch (const std::bad_alloc&) {
        buffer.clear();
        return false;
    }
}

}  // namespace

// Only Chinese looks at the sublanguage: 0x0804 has primary language 4 and sublanguage bits
// 0x0800, so row 1, while 0x0404 leaves 0x0400 and gets row 2. For 0x0C0A the low ten bits are 10,
// so row 4.
int caption_tip_row(uint16_t language_id) {
    constexpr uint16_t kChinese = 4, kJapanese = 17, kSpanish = 10, kFrench = 12, kGerman = 7,
                       kGeorgian = 55, kItalian = 16, kRussian = 25;
    constexpr uint16_t kSublanguageMask = 0xFC00, kSimplified = 0x0800;
    switch (language_id & 0x3FF) {
        case kChinese:
            return (language_id & kSublanguageMask) == kSimplified ? 1 : 2;
        case kJapanese:
            return 3;
        case kSpanish:
            return 4;
        case kFrench:
            return 5;
        case kGerman:
            return 6;
        case kGeorgian:
            return 7;
        case kItalian:
            return 8;
        case kRussian:
            return 9;
        default:
            return 0;
    }
}

// The rows must stay in the order of the numbers that `caption_tip_row` returns, with the fallback
// at 0. A row out of range is clamped, so 12 gives row 9. The table is static, so the reference
// stays good.
const CaptionTips& caption_tips(int row) {
    static const CaptionTips table[kCaptionTipRows] = {
        {"min", "max", "close", "restore"},
        {"最小化", "最大化", "关闭", "还原"},
        {"最小化", "最大化", "關閉", "還原"},
        {"最小の化", "最大の化", "閉鎖します", "還元"},
        {"minuto", "máximo", "cierre", "restore"},
        {"minute", "maximum", "fin", "restauration"},
        {"minuto", "Maximum", "Ende", "Wiederherstellung"},
        {"??", "????", "??????", "????"},
        {"resoconto", "massimo", "fine", "restore"},
        {"мин", "макс", "тесное", "восстановить"},
    };
    return table[std::clamp(row, 0, kCaptionTipRows - 1)];
}

uint16_t system_language_id() {
    const QLocale locale = QLocale::system();
    switch (locale.language()) {
        case QLocale::Chinese: {
            // A locale that names no script is decided by its territory: China is simplified, all
            // others traditional.
            const bool simplified =
                locale.script() == QLocale::SimplifiedChineseScript ||
                (locale.script() == QLocale::AnyScript && locale.territory() == QLocale::China);
            return simplified ? 0x0804 : 0x0404;
        }
        case QLocale::Japanese:
            return 0x0411;
        case QLocale::Spanish:
            return 0x0C0A;
        case QLocale::French:
            return 0x040C;
        case QLocale::German:
            return 0x0407;
        case QLocale::Georgian:
            return 0x0437;
        case QLocale::Italian:
            return 0x0410;
        case QLocale::Russian:
            return 0x0419;
        // Korean has no row of its own: primary language 18 falls to row 0, like the default
        // below.
        case QLocale::Korean:
            return 0x0412;
        default:
            return 0x0409;
    }
}

// Slots outside the built-in types stay null, which is why the loops over the table test each
// element.
SkinSet::SkinSet() {
    for (int32_t type = kFirstElementType; type <= kLastElementType; ++type)
        if (is_builtin_type(type)) table_[static_cast<size_t>(type)] = make_element(type);
}

SkinElement* SkinSet::builtin(int32_t type) const {
    if (type < 0 || type >= kTypeTableSize) return nullptr;
    return table_[static_cast<size_t>(type)].get();
}

// A key may occur once, whatever its type. Both checks come before the insertion, so a refused
// call changes nothing. The set owns the element; its address survives growth of the list, because
// the vector moves only the owning pointers.
SkinElement* SkinSet::createElement(int32_t key, int32_t type) {
    if (type < kFirstElementType || type > kLastElementType) return nullptr;
    for (const Extra& e : extras_)
        if (e.key == key) return nullptr;
    std::unique_ptr<SkinElement> element = make_element(type);
    if (!element) return nullptr;
    SkinElement* raw = element.get();
    extras_.push_back({std::move(element), type, key});
    return raw;
}

// Keys are unique, so the first match settles it: a wrong type gives null instead of an element
// the caller would misread.
SkinElement* SkinSet::findElement(int32_t key, int32_t type) const {
    for (const Extra& e : extras_)
        if (e.key == key) return e.type == type ? e.element.get() : nullptr;
    return nullptr;
}

// The built-ins are released but stay alive, so their addresses remain valid; the extras are
// destroyed.
void SkinSet::releaseAll() {
    for (const auto& element : table_)
        if (element) element->release();
    extras_.clear();
}

// The built-in bodies come first, in ascending type order and without tags, so each must consume
// exactly its own bytes or all later ones shift. Then follow a count and, for each extra, its key,
// type and body.
bool read_skin_stream(std::span<const uint8_t> stream, SkinSet& set) {
    ByteReader in(stream);
    ReadContext context{in, face_codepage()};
    for (const auto& element : set.table_)
        if (element && !element->readBody(context)) return false;
    // Extras already in the set would otherwise make the stream's keys look like duplicates.
    set.clearExtras();
    int32_t count = 0;
    if (!in.read_i32(count)) return false;
    // A zero or negative count reads no extras.
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0, type = 0;
        if (!in.read_i32(key) || !in.read_i32(type)) return false;
        SkinElement* element = set.createElement(key, type);
        if (element == nullptr || !element->readBody(context)) return false;
    }
    return true;
}

uint64_t first_inflate_capacity(uint64_t file_size) {
    return std::min<uint64_t>(file_size * kFirstPassRatio, kMaxInflatedBytes);
}

// A 1000-byte file whose trailer names 20000 gets 21024 bytes; a trailer naming 4000000000 gets
// 1032000, the most such a file could inflate to. The sum is done in 64 bits so that a large
// trailer value cannot wrap.
uint64_t retry_inflate_capacity(uint64_t file_size, uint32_t trailer_length) {
    return std::min({uint64_t{trailer_length} + kRetrySlackBytes, file_size * kMaxDeflateRatio,
                     uint64_t{kMaxInflatedBytes}});
}

SkinStore& SkinStore::instance() {
    static SkinStore store;
    return store;
}

// `set_` is filled here and later replaced only by another complete set, so the forwarding methods
// use it without a null test.
SkinStore::SkinStore() : set_(std::make_unique<SkinSet>()) {
    caption_row_ = caption_tip_row(system_language_id());
}

int32_t SkinStore::load(const QString& path) {
    return loadFile(path) == LoadResult::ok ? 1 : 0;
}

LoadResult SkinStore::loadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(kOpenFailed);
        return LoadResult::open_failed;
    }
    const qint64 size = file.size();
    std::vector<uint8_t> input;
    // The size is checked before memory is asked for; an oversized file gives the same result as
    // exhausted memory.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxInflatedBytes ||
        !allocate(input, static_cast<uint64_t>(size))) {
        report(kNoMemory);
        return LoadResult::no_memory;
    }
    if (file.read(reinterpret_cast<char*>(input.data()), size) != size) {
        report(kOpenFailed);
        return LoadResult::open_failed;
    }
    return loadBytes(input);
}

LoadResult SkinStore::loadBytes(std::span<const uint8_t> file) {
    std::vector<uint8_t> output;
    if (!allocate(output, first_inflate_capacity(file.size()))) {
        report(kNoMemory);
        return LoadResult::no_memory;
    }
    // Goes in as the buffer's size and comes back as the inflated length, which is usually smaller
    // than the buffer.
    uint32_t capacity = static_cast<uint32_t>(output.size());
    GzipResult result = decode_gzip_member(file.data(), file.size(), output.data(), capacity);
    if (result != GzipResult::ok) {
        // A too small first buffer reports the trailer's length; anything
        // else fails again on the retry, as the load expects.
        const uint64_t retry = retry_inflate_capacity(file.size(), capacity);
        if (!allocate(output, retry)) {
            report(kNoMemory);
            return LoadResult::no_memory;
        }
        capacity = static_cast<uint32_t>(output.size());
        result = decode_gzip_member(file.data(), file.size(), output.data(), capacity);
        if (result != GzipResult::ok) {
            report(kInflateFailed);
            return LoadResult::inflate_failed;
        }
    }
    std::unique_ptr<SkinSet> fresh;
    try {
        fresh = std::make_unique<SkinSet>();
    } catch (const std::bad_alloc&) {
        report(kNoMemory);
        return LoadResult::no_memory;
    }
    // Only the inflated bytes are passed on; the zero filling behind them would otherwise be read
    // as elements.
    if (!read_skin_stream(std::span<const uint8_t>(output.data(), capacity), *fresh)) {
        report(kDamaged);
        return LoadResult::damaged;
    }
    // The swap must precede the hooks, since they ask the store for the new elements. It also
    // destroys the old set, and with it every element address taken from it.
    set_ = std::move(fresh);
    loaded_ = true;
    applyToPainters();
    return LoadResult::ok;
}

void SkinStore::clear() {
    set_->releaseAll();
}

// `upper_bound` puts a class behind those of equal order, so equals are told in the order they
// registered.
void SkinStore::registerPainterClass(int order, UseStoreElement hook) {
    auto at = std::upper_bound(painter_classes_.begin(), painter_classes_.end(), order,
                               [](int o, const PainterClass& c) { return o < c.order; });
    painter_classes_.insert(at, PainterClass{order, std::move(hook)});
}

// A hook must not register another class: the insertion could move the vector under this loop.
void SkinStore::applyToPainters() {
    for (const PainterClass& c : painter_classes_)
        c.hook(*this);
}

}  // namespace glimra
