// The library's C interface over the skin manager.
#include <QWidget>
#include <span>

#include "glimra/glimra.h"
#include "glimra/skin_manager.h"

namespace {

// A null pointer or a count of zero or less becomes an empty list. Without the test, a negative
// count would turn into a huge size in the cast. The span only views the host's array; nothing is
// copied here.
std::span<const int32_t> as_list(int32_t count, const int32_t* values) {
    if (count <= 0 || values == nullptr) return {};
    return {values, static_cast<size_t>(count)};
}

}  // namespace

extern "C" {

// Like the other exports, this forwards to the one SkinManager instance, so all calls act on the
// same state.
int32_t SkinLoad(const char16_t* path) {
    return glimra::SkinManager::instance().skinLoad(path);
}

int32_t SkinUnLoad(void) {
    return glimra::SkinManager::instance().skinUnLoad();
}

// The cast from void* neither checks nor adjusts the pointer. The host must pass the QWidget
// address itself, not that of another base such as QPaintDevice.
int32_t BindRes2CtrlbyHWND(int32_t key, void* window) {
    return glimra::SkinManager::instance().bindByWidget(key, static_cast<QWidget*>(window));
}

void BindRes2CtrlbyID(int32_t key, int32_t id) {
    glimra::SkinManager::instance().bindById(key, id);
}

void BuildUnSkinCtrlType(int32_t count, const int32_t* types) {
    glimra::SkinManager::instance().setExcludedTypes(as_list(count, types));
}

void BuildUnSkinCtrlID(int32_t count, const int32_t* ids) {
    glimra::SkinManager::instance().setExcludedIds(as_list(count, ids));
}

int32_t GetIsSkinOwnerDrawCtrl(void) {
    return glimra::SkinManager::instance().ownerDrawFlag();
}

int32_t SetSkinOwnerCrawCtrl(int32_t value) {
    return glimra::SkinManager::instance().setOwnerDrawFlag(value);
}

}  // extern "C"
