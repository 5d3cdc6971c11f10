// Small owners of GLib resources, so that the backend never frees one by hand:
//
//   GObjectRef<T>   one reference to a GObject (widgets included); adopt() takes a reference the
//                   caller already owns (a *_new result that is not floating), retain() takes one
//                   of its own and sinks a floating reference (a new widget)
//   BoxedRef        one reference to a reference-counted boxed value (its own ref and unref)
//   GCharPtr        a string to g_free
//   Signals         signal connections, disconnected when the holder goes (those whose instance
//                   went first are left alone)
//   SourceHandle    one GSource attached to a main context, destroyed when the holder goes
//
// Threads: a holder is used by one thread at a time (the main thread in the backend).
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>
#include <vector>

namespace kui::gtk {

template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  static GObjectRef adopt(T* object) {
    GObjectRef ref;
    ref.object_ = object;
    return ref;
  }
  static GObjectRef retain(T* object) {
    if (object != nullptr) g_object_ref_sink(G_OBJECT(object));
    return adopt(object);
  }

  GObjectRef(const GObjectRef& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(G_OBJECT(object_));
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (T* object = std::exchange(object_, nullptr)) g_object_unref(G_OBJECT(object));
  }

 private:
  T* object_ = nullptr;
};

template <class T, T* (*Ref)(T*), void (*Unref)(T*)>
class BoxedRef {
 public:
  BoxedRef() = default;
  // Takes a reference of its own.
  explicit BoxedRef(T* value) : value_(value ? Ref(value) : nullptr) {}
  // Takes over a reference the caller owns.
  static BoxedRef adopt(T* value) {
    BoxedRef ref;
    ref.value_ = value;
    return ref;
  }
  BoxedRef(const BoxedRef& other) : BoxedRef(other.value_) {}
  BoxedRef& operator=(BoxedRef other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~BoxedRef() {
    if (value_ != nullptr) Unref(value_);
  }

  T* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  T* value_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

class Signals {
 public:
  Signals() = default;
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;
  ~Signals() { disconnectAll(); }

  void connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
    auto entry = std::make_unique<Entry>();
    g_weak_ref_init(&entry->instance, instance);
    entry->id = g_signal_connect(instance, signal, callback, data);
    entries_.push_back(std::move(entry));
  }
  void disconnectAll() {
    for (const std::unique_ptr<Entry>& entry : entries_) {
      if (gpointer instance = g_weak_ref_get(&entry->instance)) {
        g_signal_handler_disconnect(instance, entry->id);
        g_object_unref(instance);
      }
      g_weak_ref_clear(&entry->instance);
    }
    entries_.clear();
  }

 private:
  struct Entry {
    GWeakRef instance;  // registered by address: an entry never moves
    gulong id = 0;
  };
  std::vector<std::unique_ptr<Entry>> entries_;
};

class SourceHandle {
 public:
  SourceHandle() = default;
  // Takes over the caller's reference to a source already attached.
  explicit SourceHandle(GSource* source) : source_(source) {}
  SourceHandle(const SourceHandle&) = delete;
  SourceHandle& operator=(const SourceHandle&) = delete;
  SourceHandle(SourceHandle&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  SourceHandle& operator=(SourceHandle&& other) noexcept {
    if (this != &other) {
      reset();
      source_ = std::exchange(other.source_, nullptr);
    }
    return *this;
  }
  ~SourceHandle() { reset(); }

  GSource* get() const { return source_; }
  void reset() {
    if (GSource* source = std::exchange(source_, nullptr)) {
      g_source_destroy(source);
      g_source_unref(source);
    }
  }

 private:
  GSource* source_ = nullptr;
};

}  // namespace kui::gtk
