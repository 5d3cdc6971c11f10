// The running animations of one layer, by key, and the layer state they show.
//
// An animation runs on the main run loop's clock from the moment it is added: its presentation
// value at any time is worked out from that clock, and its end is a timer on the loop at its
// duration (a spring's settling duration). At the end the animation is removed and its completion
// runs with finished = true. An animation replaced under its key, or removed, ends at once; its
// completion runs with finished = false as the next work of the main run loop, never inside the
// call that ended it (a completion may destroy the layer). Each completion runs exactly once. When
// the animator goes (with its layer), pending timers are cancelled and no completion that has not
// been handed to the loop runs.
//
// Without a main run loop an animation has no time to run in: it ends at once, finished, and its
// completion runs at once.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/animation.h"
#include "ui/kit/run_loop.h"

namespace kui {

// The animatable state of a layer. Position is where the anchor point (a fraction of the bounds'
// size, the centre by default) sits in the superlayer; rotation (radians) and scale turn and size
// the layer about its anchor point.
struct LayerState {
  Rect bounds;
  Point position;
  Point anchorPoint{0.5, 0.5};
  double opacity = 1;
  double rotation = 0;
  double scale = 1;

  Rect frame() const;
  // The value under an animation key path (animation.h); none for a key path that is not animatable.
  std::optional<AnimationValue> value(const std::string& keyPath) const;
  // False, changing nothing, for a key path that is not animatable or a value of another kind.
  bool setValue(const std::string& keyPath, const AnimationValue& value);
};

class Animator {
 public:
  Animator() = default;
  ~Animator();
  Animator(const Animator&) = delete;
  Animator& operator=(const Animator&) = delete;

  // Called when an animation ends on its own, before its completion runs.
  void setOnFinish(std::function<void()> onFinish) { onFinish_ = std::move(onFinish); }

  // Starts the animation under `key`, its unset ends taken from `presentation` (from) and `model`
  // (to). An animation of a key path that is not animatable, with values of the wrong kind or with
  // a spring that never settles is refused: logged, and ended, not finished.
  void add(Animation animation, const std::string& key, const LayerState& presentation, const LayerState& model);
  void remove(const std::string& key);
  void removeAll();

  const Animation* find(const std::string& key) const;
  // In the order the animations were added.
  std::vector<std::string> keys() const;
  bool isEmpty() const { return running_.empty(); }

  // Sets on `state` the value of each running animation now, in the order they were added.
  void apply(LayerState& state) const;

 private:
  struct Running {
    Animation animation;
    Duration begin;
    std::weak_ptr<RunLoop> loop;
    TimerId timer;
    uint64_t serial;
  };

  // Takes the animation out of the list and cancels its timer; the caller runs its completion.
  std::optional<Running> take(const std::string& key);
  void finished(const std::string& key, uint64_t serial);

  std::vector<std::pair<std::string, Running>> running_;
  uint64_t nextSerial_ = 1;
  std::function<void()> onFinish_;
};

}  // namespace kui
