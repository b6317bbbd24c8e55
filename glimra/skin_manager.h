// The front of the skin engine: loads and unloads skins and decides which
// widgets get a painter.
//
// Widgets are seen through an application event filter at QEvent::Polish,
// that is before their first show, while a skin is loaded; `skinLoad` also
// walks the widgets that already exist. A painter lives as long as its
// widget: when the widget is destroyed its painter and record go too.
// Everything runs on the GUI thread.
#pragma once

#include <QHash>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "glimra/classify.h"

class QWidget;

namespace glimra {

class SkinPainter;

class SkinManager {
public:
    static SkinManager& instance();

    int32_t skinLoad(const char16_t* path);
    int32_t skinUnLoad();
    // Binds extra element (`key`, type 9) to the dialog painter of `widget`;
    // 1 when the widget has a dialog painter, 0 otherwise (a painter of any
    // other type is left as it is).
    int32_t bindByWidget(int32_t key, QWidget* widget);
    void bindById(int32_t key, int32_t control_id);
    void setExcludedTypes(std::span<const int32_t> types);
    void setExcludedIds(std::span<const int32_t> ids);
    int32_t ownerDrawFlag() const { return rules_.owner_draw_flag; }
    int32_t setOwnerDrawFlag(int32_t value) { return rules_.owner_draw_flag = value; }

    // 1 when the widget may be skinned (it then has a painter if its type has
    // one, and is redrawn), 0 otherwise.
    int32_t skinWindow(QWidget* widget);
    // 1 when the widget had a record and was given its own look back.
    int32_t unskinWindow(QWidget* widget);

    // Painter objects by type; types without a factory of their own get the
    // plain painter that only keeps the record.
    using PainterFactory = std::function<std::unique_ptr<SkinPainter>(QWidget*, int32_t type)>;
    void registerPainter(int32_t type, PainterFactory factory);

    bool skinLoaded() const { return hooked_; }
    size_t attachedCount() const { return attached_.size(); }
    size_t deferredCount() const { return deferred_.size(); }
    // The attached painter of `widget`, or null.
    SkinPainter* painterOf(const QWidget* widget) const;
    // The element type `widget` is skinned as under the current rules.
    int32_t typeOf(const QWidget* widget) const;

    // What the library does when it ends (the application goes): unskin
    // everything and delete every painter.
    void shutdown();

private:
    SkinManager();
    ~SkinManager();
    struct Record {
        std::unique_ptr<SkinPainter> painter;
        QWidget* widget;
        QMetaObject::Connection on_destroyed;
    };
    class Hook;

    void walkWidgets(const std::function<void(QWidget*)>& visit);
    void widgetDestroyed(QObject* widget);
    void ensureHookObject();
    Record* findAttached(const QWidget* widget);

    SkinRules rules_;
    std::vector<std::pair<int32_t, int32_t>> id_bindings_;  // {control id, key}
    std::vector<Record> attached_;
    QHash<const QWidget*, SkinPainter*> attached_index_;  // painters of attached_ by widget
    std::vector<Record> deferred_;
    std::vector<std::pair<int32_t, PainterFactory>> factories_;
    std::unique_ptr<Hook> hook_;
    bool hooked_ = false;
};

}  // namespace glimra
