// Where the skin engine sends the messages it shows a user (a failed load,
// a damaged bitmap). The default shows a message box when a widget
// application runs; tests and hosts may install their own sink.
#pragma once

#include <QString>
#include <functional>

namespace glimra {

using ReportSink = std::function<void(const QString& text)>;

// Replaces the sink; an empty function restores the default.
void set_report_sink(ReportSink sink);
void report(const QString& text);

}  // namespace glimra
