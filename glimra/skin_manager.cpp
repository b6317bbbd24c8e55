/*
 * Decides which widgets get a painter and keeps a record for each. Loading a skin fills the
 * SkinStore, walks the existing widgets through skinWindow, then installs an application event
 * filter that sends newly polished widgets the same way. Records live in attached_, and
 * attached_index_ must change along with it; unloading detaches the painters and parks their
 * records in deferred_. A record goes when its widget is destroyed, when a new painter replaces a
 * parked one, or at shutdown.
 */
#include "glimra/skin_manager.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <string>

#include "glimra/painters/painter_registry.h"
#include "glimra/skin_painter.h"
#include "glimra/skin_store.h"
#include "glimra/widget_class.h"

namespace glimra {
namespace {

enum class PathKind { skin_file, settings_file, other };

// Only the last three characters count and no dot is needed, so "a.bsk" and "absk" are both skin
// files, while mixed case such as "Bsk" falls to other.
PathKind path_kind(const char16_t* path) {
    if (path == nullptr) return PathKind::other;
    const std::u16string_view p(path);
    if (p.size() < 3) return PathKind::other;
    const std::u16string_view tail = p.substr(p.size() - 3);
    if (tail == u"bsk" || tail == u"BSK") return PathKind::skin_file;
    if (tail == u"ini" || tail == u"INI") return PathKind::settings_file;
    return PathKind::other;
}

void library_end() {
    SkinManager::instance().shutdown();
}

}  // namespace

class SkinManager::Hook : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            SkinManager::instance().skinWindow(static_cast<QWidget*>(watched));
        // False lets the event travel on, so the widget still gets its own polishing.
        return false;
    }
};

SkinManager& SkinManager::instance() {
    static SkinManager manager;
    return manager;
}

SkinManager::SkinManager() {
    // Passes *this because instance() is still constructing its static here, and calling it again
    // would re-enter that initialisation.
    register_builtin_painters(*this);
}

SkinManager::~SkinManager() {
    // A live hook_ means shutdown() has not run since it was made, so the post routine is still
    // registered and would call into a dead manager.
    if (hook_) qRemovePostRoutine(library_end);
    // Past the application's end nothing may touch a widget; what is left is
    // only freed.
    for (Record& r : attached_)
        QObject::disconnect(r.on_destroyed);
    for (Record& r : deferred_)
        QObject::disconnect(r.on_destroyed);
    for (Record& r : attached_)
        if (r.painter) r.painter->forgetWidget();
    for (Record& r : deferred_)
        if (r.painter) r.painter->forgetWidget();
}

void SkinManager::ensureHookObject() {
    if (hook_) return;
    hook_ = std::make_unique<Hook>();
    qAddPostRoutine(library_end);
}

int32_t SkinManager::skinLoad(const char16_t* path) {
    const PathKind kind = path_kind(path);
    if (kind == PathKind::other) return 0;
    if (QCoreApplication::instance() == nullptr) return 0;
    // From here the old skin is off even if the new load fails; a path of any other kind returned
    // above and left it in place.
    skinUnLoad();
    if (kind == PathKind::settings_file) return 0;  // no loader for settings-file skins
    if (SkinStore::instance().load(QString::fromUtf16(path)) != 1) return 0;
    ensureHookObject();
    walkWidgets([this](QWidget* w) { skinWindow(w); });
    qApp->installEventFilter(hook_.get());
    hooked_ = true;
    return 1;
}

int32_t SkinManager::skinUnLoad() {
    if (hooked_) {
        walkWidgets([this](QWidget* w) { unskinWindow(w); });
        if (QCoreApplication::instance() != nullptr) qApp->removeEventFilter(hook_.get());
        hooked_ = false;
    }
    // Moving a record moves only the pointer: the painter object stays where it is and outlives
    // the unload.
    for (Record& r : attached_)
        deferred_.push_back(std::move(r));
    attached_.clear();
    attached_index_.clear();
    return 1;
}

void SkinManager::walkWidgets(const std::function<void(QWidget*)>& visit) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        visit(top);
        // findChildren is recursive and also returns child dialogs, which are top-level
        // themselves, so a widget can be visited twice; skinWindow and unskinWindow both tolerate
        // that.
        for (QWidget* child : top->findChildren<QWidget*>())
            visit(child);
    }
}

int32_t SkinManager::typeOf(const QWidget* widget) const {
    if (widget == nullptr) return kNoType;
    const WidgetClass c = describe_widget(widget);
    return skinnable_type(c.class_name, c.style, c.control_id, rules_);
}

SkinManager::Record* SkinManager::findAttached(const QWidget* widget) {
    for (Record& r : attached_)
        if (r.widget == widget) return &r;
    return nullptr;
}

SkinPainter* SkinManager::painterOf(const QWidget* widget) const {
    return attached_index_.value(widget, nullptr);
}

int32_t SkinManager::skinWindow(QWidget* widget) {
    const int32_t type = typeOf(widget);
    if (type == kNoType) return 0;
    // A skinnable type without a painter skips this block but still returns 1.
    if (has_painter(type) && findAttached(widget) == nullptr) {
        // A painter parked by an earlier unload is replaced, not stacked.
        std::erase_if(deferred_, [&](Record& r) {
            if (r.widget != widget) return false;
            QObject::disconnect(r.on_destroyed);
            return true;
        });
        std::unique_ptr<SkinPainter> painter;
        for (auto& [t, factory] : factories_)
            if (t == type) painter = factory(widget, type);
        if (!painter) painter = std::make_unique<SkinPainter>(widget, type);
        ensureHookObject();
        Record record{std::move(painter), widget, {}};
        record.on_destroyed = QObject::connect(widget, &QObject::destroyed, hook_.get(),
                                               [this](QObject* o) { widgetDestroyed(o); });
        SkinPainter* p = record.painter.get();
        // Record and index come before attach(), so a nested skinWindow for this widget would find
        // the record and add no second painter.
        attached_.push_back(std::move(record));
        attached_index_.insert(widget, p);
        p->attach();
        if (binds_by_id(type)) {
            const int32_t id = describe_widget(widget).control_id;
            for (const auto& [bound_id, key] : id_bindings_)
                if (bound_id == id) p->bindElement(key, type);
        }
    }
    widget->update();
    return 1;
}

int32_t SkinManager::unskinWindow(QWidget* widget) {
    Record* r = widget != nullptr ? findAttached(widget) : nullptr;
    if (r == nullptr) return 0;
    // The record stays in attached_, and the attached() test keeps a repeated call from detaching
    // twice.
    if (r->painter && r->painter->attached()) r->painter->detach();
    widget->update();
    return 1;
}

void SkinManager::widgetDestroyed(QObject* widget) {
    auto drop = [widget](std::vector<Record>& list) {
        std::erase_if(list, [widget](Record& r) {
            if (r.widget != widget) return false;
            if (r.painter) r.painter->forgetWidget();
            return true;
        });
    };
    // The index is cleared first because drop() erases the records this loop reads.
    for (const Record& r : attached_)
        if (r.widget == widget) attached_index_.remove(r.widget);
    drop(attached_);
    drop(deferred_);
}

int32_t SkinManager::bindByWidget(int32_t key, QWidget* widget) {
    Record* r = findAttached(widget);
    if (r == nullptr || !r->painter || r->painter->type() != kDialogType) return 0;
    r->painter->bindElement(key, kDialogType);
    return 1;
}

void SkinManager::bindById(int32_t key, int32_t control_id) {
    // One key per control id: (7, 100) followed by (9, 100) leaves only {100, 9}. skinWindow reads
    // the list when it creates a painter, so existing painters are not rebound.
    std::erase_if(id_bindings_, [&](const auto& b) { return b.first == control_id; });
    id_bindings_.emplace_back(control_id, key);
}

void SkinManager::setExcludedTypes(std::span<const int32_t> types) {
    rules_.excluded_types.assign(types.begin(), types.end());
}

void SkinManager::setExcludedIds(std::span<const int32_t> ids) {
    rules_.excluded_ids.assign(ids.begin(), ids.end());
}

void SkinManager::registerPainter(int32_t type, PainterFactory factory) {
    std::erase_if(factories_, [type](const auto& f) { return f.first == type; });
    factories_.emplace_back(type, std::move(factory));
}

void SkinManager::shutdown() {
    // The application is ending: its widget list may already be gone, so
    // only the widgets that still have records are given back their look.
    for (std::vector<Record>* list : {&attached_, &deferred_}) {
        for (Record& r : *list) {
            QObject::disconnect(r.on_destroyed);
            if (r.painter && r.painter->attached()) r.painter->detach();
        }
        list->clear();
    }
    attached_index_.clear();
    hooked_ = false;
    // Emptying hook_ tells the destructor the post routine needs no removal, and lets
    // ensureHookObject() register it again later.
    hook_.reset();
}

}  // namespace glimra
