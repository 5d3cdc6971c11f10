// What the bridge needs of the signed-in Harnvik user to hand the core its credentials: the user id
// and the OAuth 1 token pair. The shell's user ("Maker account") implements it.
#pragma once

#include <string>

namespace kestrun {

class HarnvikUser {
 public:
  virtual ~HarnvikUser() = default;

  virtual std::string userId() const = 0;
  virtual std::string token() const = 0;
  virtual std::string tokenSecret() const = 0;
};

}  // namespace kestrun
