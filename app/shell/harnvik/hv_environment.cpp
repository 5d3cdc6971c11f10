/*
 * Supplies the service settings of the process: the environment last set, or else the production
 * one, whose key and secret are put together from one scrambled text when first needed.
 */
#include "app/shell/harnvik/hv_environment.h"

#include <array>

#include "ui/kit/process_slot.h"

namespace harnvik {

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAlphabetSize = 36;
constexpr int kShift = 11;
constexpr char kScrambled[] = "83e5a0schi759fwiukmkvbxj1g6tqxnoxyrpdlk0";
// Zero-based places in the 40 characters of kScrambled; pick does not check them, so a shorter
// text needs new lists.
constexpr std::array<int, 15> kKeyPositions = {12, 14, 1, 34, 25, 13, 33, 37, 21, 31, 27, 9, 7, 28, 17};
constexpr std::array<int, 15> kSecretPositions = {2, 6, 26, 18, 32, 24, 16, 23, 39, 35, 3, 30, 20, 8, 0};

std::string unscrambled() {
  std::string text = kScrambled;
  for (char& c : text) {
    // Each character of kScrambled must occur in kAlphabet, or there is no index to shift. The
    // remainder wraps the end round: index 30 becomes 41, then 5.
    const int index = static_cast<int>(std::string_view(kAlphabet).find(c));
    c = kAlphabet[(index + kShift) % kAlphabetSize];
  }
  return text;
}

std::string pick(const std::string& text, const std::array<int, 15>& positions) {
  std::string picked;
  for (int position : positions) picked += text[static_cast<size_t>(position)];
  return picked;
}

// Never destroyed, so that code running during process exit can still read it.
kui::ProcessSlot<const HVEnvironment>& slot() {
  static auto* environment = new kui::ProcessSlot<const HVEnvironment>;
  return *environment;
}

}  // namespace

HVEnvironment HVEnvironment::production() {
  const std::string text = unscrambled();
  return {"api.harnvik.com", "www.harnvik.com", "1", pick(text, kKeyPositions), pick(text, kSecretPositions),
          "Kestrun Mail"};
}

std::shared_ptr<const HVEnvironment> HVEnvironment::current() {
  if (std::shared_ptr<const HVEnvironment> environment = slot().get()) return environment;
  static const auto production = std::make_shared<const HVEnvironment>(HVEnvironment::production());
  return production;
}

void HVEnvironment::setCurrent(std::shared_ptr<const HVEnvironment> environment) {
  slot().set(std::move(environment));
}

}  // namespace harnvik
