// Sets ICU's default locale, which the bridge's texts follow, for the life of the object.
#pragma once

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace kestrun_test {

class PinnedLocale {
 public:
  explicit PinnedLocale(const char* name) : previous_(icu::Locale::getDefault()) { set(icu::Locale(name)); }
  ~PinnedLocale() { set(previous_); }
  PinnedLocale(const PinnedLocale&) = delete;
  PinnedLocale& operator=(const PinnedLocale&) = delete;

  void set(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(locale, status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  }

 private:
  icu::Locale previous_;
};

}  // namespace kestrun_test
