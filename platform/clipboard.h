// Clipboard text, behind an interface so logic can run without a display.
#pragma once

#include <string>

namespace platform {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual std::string Text() const = 0;  // UTF-8
    virtual void SetText(const std::string& text) = 0;
};

// A clipboard of its own, for tests and headless use.
class MemoryClipboard : public Clipboard {
  public:
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

  private:
    std::string text_;
};

}  // namespace platform
