// Laid-out text kept for a measurer: a window redrawn frame after frame lays out the same labels
// in the same widths again, and laying out a line asks the measurer about each of its characters.
// The cache keeps the layouts of the last `capacity` texts and options asked for, the least
// recently used going first, so what a window shows stays while text that scrolled away goes.
// Texts longer than `kLongestKept` bytes are laid out each time and not kept: they are the bodies
// of editors, laid out again at each key as a text seen once, and each entry would hold a copy of
// the whole text and of its lines.
//
// A layout depends only on the text (with its attributes), the options and the measurer, so a
// cache belongs to one measurer.
//
// Threads: any thread; `mutex_` guards the entries. The layout is made outside the lock, so two
// threads may make the same one; both get it.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

#include "ui/kit/internal/bounded_cache.h"
#include "ui/kit/text_measurer.h"

namespace kui {

// A hash of the text and where its runs part: it tells texts apart well enough, and equality
// decides the rest.
size_t hashOf(const AttributedText& text);

class TextLayoutCache {
 public:
  static constexpr size_t kLongestKept = 2048;

  explicit TextLayoutCache(size_t capacity) : layouts_(capacity) {}

  // The layout of `text` with `options`: the kept one, else the one `make` returns, kept.
  TextLayout layout(const AttributedText& text, const TextLayoutOptions& options,
                    const std::function<TextLayout()>& make);

  size_t size() const;

 private:
  struct Key {
    AttributedText text;
    TextLayoutOptions options;
  };
  struct Probe {
    const AttributedText& text;
    const TextLayoutOptions& options;
    friend bool operator==(const Key& key, const Probe& probe) {
      return key.options == probe.options && key.text == probe.text;
    }
  };

  mutable std::mutex mutex_;
  BoundedCache<Key, TextLayout> layouts_;  // guarded by mutex_
};

}  // namespace kui
