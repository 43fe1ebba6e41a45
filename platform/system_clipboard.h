// The desktop clipboard.
#pragma once

#include "platform/clipboard.h"

namespace platform {

// Needs a QGuiApplication.
class SystemClipboard : public Clipboard {
  public:
    std::string Text() const override;
    void SetText(const std::string& text) override;
};

}  // namespace platform
