/*
 * Reads and writes the application's clipboard text through QGuiApplication, converting between
 * std::string and QString as UTF-8.
 */
#include "platform/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

std::string SystemClipboard::Text() const {
    return QGuiApplication::clipboard()->text().toStdString();
}

void SystemClipboard::SetText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace platform
