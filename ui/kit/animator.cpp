/*
 * Keeps a layer's running animations in a list and works out the state they show. Animator::add
 * fills in unset ends, checks the animation, and pairs it with a timer on the main run loop that
 * calls finished. Ending one early goes through take or removeAll, which cancel the timer and pass
 * the completion to deliver. apply reads the loop's clock and writes current values into a
 * LayerState through its key paths, leaving the list unchanged.
 */
#include "ui/kit/animator.h"

#include "ui/kit/log.h"

namespace kui {

// Rotation and scale are not included, nor is the bounds' own origin. Bounds of 100 by 40 at
// position (50, 20) with the default anchor give a frame at (0, 0).
Rect LayerState::frame() const {
  return {position.x - anchorPoint.x * bounds.width(), position.y - anchorPoint.y * bounds.height(),
          bounds.width(), bounds.height()};
}

std::optional<AnimationValue> LayerState::value(const std::string& keyPath) const {
  if (keyPath == "position") return position;
  if (keyPath == "position.x") return position.x;
  if (keyPath == "position.y") return position.y;
  if (keyPath == "bounds") return bounds;
  if (keyPath == "opacity") return opacity;
  if (keyPath == "transform.rotation") return rotation;
  if (keyPath == "transform.scale") return scale;
  return std::nullopt;
}

bool LayerState::setValue(const std::string& keyPath, const AnimationValue& v) {
  std::optional<AnimationValue> current = value(keyPath);
  // Comparing kinds first means that none of the std::get calls below can throw.
  if (!current || current->index() != v.index()) return false;
  if (keyPath == "position") position = std::get<Point>(v);
  if (keyPath == "position.x") position.x = std::get<double>(v);
  if (keyPath == "position.y") position.y = std::get<double>(v);
  if (keyPath == "bounds") bounds = std::get<Rect>(v);
  if (keyPath == "opacity") opacity = std::get<double>(v);
  if (keyPath == "transform.rotation") rotation = std::get<double>(v);
  if (keyPath == "transform.scale") scale = std::get<double>(v);
  return true;
}

namespace {

// Runs a completion from the main run loop, so that it never runs inside the call that ended the
// animation (a completion may destroy the layer whose setter is still running); at once without a
// loop.
void deliver(std::function<void(bool)> completion, bool finished) {
  if (!completion) return;
  if (std::shared_ptr<RunLoop> loop = RunLoop::main()) {
    loop->post([completion = std::move(completion), finished] { completion(finished); });
  } else {
    completion(finished);
  }
}

}  // namespace

Animator::~Animator() {
  // The timers hold a plain pointer to this animator, so one left on the loop would call into a
  // destroyed object.
  for (auto& [key, running] : running_) {
    if (std::shared_ptr<RunLoop> loop = running.loop.lock()) loop->cancel(running.timer);
  }
}

void Animator::add(Animation animation, const std::string& key, const LayerState& presentation,
                   const LayerState& model) {
  if (!animation.from) animation.from = presentation.value(animation.keyPath);
  if (!animation.to) animation.to = model.value(animation.keyPath);
  std::optional<AnimationValue> kind = model.value(animation.keyPath);
  std::string problem;
  // This has to be tested first: for an unknown key path the ends may still be unset, and the next
  // condition dereferences them.
  if (!kind) {
    problem = "the key path is not animatable";
  } else if (animation.from->index() != kind->index() || animation.to->index() != kind->index()) {
    problem = "its values are not of the property's kind";
  } else if (animation.spring && !animation.spring->isValid()) {
    problem = "its spring never settles (mass, stiffness and damping must be positive)";
  }
  // A refused animation returns before take, so whatever already runs under the key carries on.
  if (!problem.empty()) {
    Log::error("animation of \"" + animation.keyPath + "\" refused: " + problem);
    deliver(std::move(animation.completion), false);
    return;
  }

  // Taking the old entry out first keeps each key in the list at most once. The new one goes to
  // the end, so apply writes it last.
  std::optional<Running> replaced = take(key);
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  if (loop) {
    uint64_t serial = nextSerial_++;
    Duration begin = loop->now();
    // The duration has to be read here, before the next line moves the animation into the list.
    TimerId timer = loop->performAfter(seconds(animation.activeDuration()), [this, key, serial] { finished(key, serial); });
    running_.push_back({key, Running{std::move(animation), begin, loop, timer, serial}});
  }
  // Only locals are used from here on, because without a loop deliver runs the completion at once,
  // and that may destroy the layer.
  if (replaced) deliver(std::move(replaced->animation.completion), false);
  if (!loop) deliver(std::move(animation.completion), true);
}

std::optional<Animator::Running> Animator::take(const std::string& key) {
  for (auto it = running_.begin(); it != running_.end(); ++it) {
    if (it->first != key) continue;
    Running running = std::move(it->second);
    running_.erase(it);
    if (std::shared_ptr<RunLoop> loop = running.loop.lock()) loop->cancel(running.timer);
    return running;
  }
  return std::nullopt;
}

void Animator::remove(const std::string& key) {
  std::optional<Running> removed = take(key);
  if (removed) deliver(std::move(removed->animation.completion), false);
}

void Animator::removeAll() {
  // The list is emptied before any completion can run, so an animation that a completion adds is
  // not swept away with the old ones.
  std::vector<std::pair<std::string, Running>> removed = std::move(running_);
  running_.clear();
  for (auto& [key, running] : removed) {
    if (std::shared_ptr<RunLoop> loop = running.loop.lock()) loop->cancel(running.timer);
  }
  for (auto& [key, running] : removed) deliver(std::move(running.animation.completion), false);
}

void Animator::finished(const std::string& key, uint64_t serial) {
  for (auto it = running_.begin(); it != running_.end(); ++it) {
    // The serial ties a timer to the animation it was made for. If "fade" is added twice, with
    // serials 1 and 2, a call for serial 1 finds only 2 and ends nothing.
    if (it->first != key || it->second.serial != serial) continue;
    // Moved out and erased before the callbacks, so that they see the animation gone and may
    // change the list; the return then avoids the stale iterator.
    Animation animation = std::move(it->second.animation);
    running_.erase(it);
    if (onFinish_) onFinish_();
    if (animation.completion) animation.completion(true);
    return;
  }
}

const Animation* Animator::find(const std::string& key) const {
  for (const auto& [k, running] : running_) {
    if (k == key) return &running.animation;
  }
  return nullptr;
}

std::vector<std::string> Animator::keys() const {
  std::vector<std::string> all;
  for (const auto& entry : running_) all.push_back(entry.first);
  return all;
}

void Animator::apply(LayerState& state) const {
  // Later entries overwrite earlier ones: "position" followed by "position.x" keeps the first
  // one's y and takes the second one's x.
  for (const auto& [key, running] : running_) {
    std::shared_ptr<RunLoop> loop = running.loop.lock();
    // If the loop is gone there is no clock to read, so the full duration is used and valueAt
    // gives the end value.
    double elapsed = loop ? toSeconds(loop->now() - running.begin) : running.animation.activeDuration();
    state.setValue(running.animation.keyPath, running.animation.valueAt(elapsed));
  }
}

}  // namespace kui
