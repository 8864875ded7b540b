// Test helper: runs a test body in a named locale and puts the previous one back afterwards.
#pragma once

#include <clocale>
#include <string>

#include "shlocale.h"

class scoped_locale {
public:
  explicit scoped_locale(const char *name) {
    const char *old = std::setlocale(LC_ALL, nullptr);
    saved_ = old ? old : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
    locale_update_ctype();
  }
  ~scoped_locale() {
    std::setlocale(LC_ALL, saved_.c_str());
    locale_update_ctype();
  }
  scoped_locale(const scoped_locale &) = delete;
  scoped_locale &operator=(const scoped_locale &) = delete;
  bool ok() const { return ok_; }

private:
  std::string saved_;
  bool ok_;
};
