// What the application's bridge needs of the core before it builds one, reached through the
// facade's header alone: this unit includes nothing of the library but core/api/api.h, as the
// bridge does, and decodes a server environment's key bytes and sets the localization service up.
#include "core/api/api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PublicSurfaceTest, TheBridgesSetUpNeedsOnlyTheFacadesHeader) {
  // The key tables: a running 16-bit sum from the seed, its low byte per step, wrapping.
  EXPECT_EQ(libkestrun::Utility::delta_decode({1, 0xFFFF, 0x0102}, 0xFF),
            (std::vector<unsigned char>{0x00, 0xFF, 0x01}));
  EXPECT_TRUE(libkestrun::Utility::delta_decode({}, 7).empty());

  // The host's locale, matched to the core's tables, and the core's texts in it.
  Localization& localization = Localization::instance();
  localization.set_current_locale("de_AT");
  EXPECT_EQ(localization.get_current_locale(), "de");
  EXPECT_EQ(localization.localized_string("Archive", "a folder"), "Archiv");
  localization.set_current_locale("");
}

}  // namespace
