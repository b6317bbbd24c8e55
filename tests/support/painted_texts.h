// A paint device that keeps the texts painted on it, each with where its
// baseline starts, and draws nothing: what a delegate writes, as a person
// would read it line by line.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QTransform>
#include <map>
#include <vector>

namespace test_support {

// A QPainter opened on this device draws through engine_, which notes each text item with its
// position in device coordinates and ignores other drawing. The readers then give the texts in
// painting order or sorted into lines.
class PaintedTexts final : public QPaintDevice {
public:
    struct Text {
        QPointF at;  // the start of its baseline
        QString text;
    };

    explicit PaintedTexts(QSize size) : size_(size) {}

    const std::vector<Text>& items() const { return engine_.items; }
    QStringList texts() const {
        QStringList out;
        for (const Text& t : engine_.items)
            out << t.text;
        return out;
    }
    // The texts on each baseline, top to bottom, each line's pieces joined
    // left to right.
    QStringList lines() const {
        // Sorted maps give the order whatever was painted first. Baselines at 19.8 and 20.3 both
        // round to row 20, and texts starting at the same x are joined, not replaced.
        std::map<int, std::map<double, QString>> rows;
        for (const Text& t : engine_.items)
            rows[qRound(t.at.y())][t.at.x()] += t.text;
        QStringList out;
        for (const auto& [y, pieces] : rows) {
            QString line;
            for (const auto& [x, piece] : pieces)
                line += piece;
            out << line;
        }
        return out;
    }
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            // A fixed resolution keeps font sizes independent of the screen: 12 points are 16
            // pixels at 96 dpi.
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            // Qt reads this one as fixed point, so a ratio of 1 is the scale factor itself.
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    struct Engine final : QPaintEngine {
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            // The state's transform is valid only when flagged dirty, so the last one is kept for
            // the texts that follow.
            if (state.state() & DirtyTransform) transform = state.transform();
        }
        // The base class turns some of these calls into other drawing calls; the empty overrides
        // stop that.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawRects(const QRect*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            // After a translation by (0, 40), text drawn at (5, 12) is noted at (5, 52).
            items.push_back({transform.map(at), item.text()});
        }
        Type type() const override { return User; }
        QTransform transform;
        // begin() does not clear this, so several painters on one device add up.
        std::vector<Text> items;
    };
    QSize size_;
    // Mutable because paintEngine() is const yet must hand out a pointer that can be drawn
    // through.
    mutable Engine engine_;
};

}  // namespace test_support
