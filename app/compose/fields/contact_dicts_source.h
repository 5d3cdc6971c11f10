// What the collapsed To line (collapsed_to_field.h) reads its people from: anything that can list
// its recipients as person objects. The recipient token view implements it.
//
// Threads: main thread only.
#pragma once

#include "app/bridge/people_text.h"

namespace kestrun {

class ContactDictsSource {
 public:
  // One person object per recipient, in order, with Contact's keys ("full_display_name",
  // "short_display_name", "email_address"); text not yet made a recipient is left out.
  virtual PeopleList contactDicts() const = 0;

 protected:
  ~ContactDictsSource() = default;
};

}  // namespace kestrun
