// The cell settings of a text field that its owner reads: whether the owner wants the field's text
// centred vertically. The field draws as it always does; the flag changes nothing by itself.
//
// Plain value. Threads: main thread only, like the field it belongs to.
#pragma once

namespace kestrun {

class KTTextFieldCell {
 public:
  bool vCentered() const { return vCentered_; }
  void setVCentered(bool centered) { vCentered_ = centered; }

 private:
  bool vCentered_ = false;
};

}  // namespace kestrun
