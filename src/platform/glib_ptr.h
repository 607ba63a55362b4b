#pragma once

// Small owners for GLib resources. Every GObject, GError, string and variant that this
// library receives is held by one of these, so no early return can leak or double-free.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace quillmoor {

// Owns one reference to a GObject.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;

  // Takes over a reference the caller already owns ("transfer full").
  static GObjectPtr adopt(T* object) {
    GObjectPtr p;
    p.m_object = object;
    return p;
  }

  // Adds a reference of its own; a floating reference (a new widget) is sunk.
  static GObjectPtr retain(T* object) {
    GObjectPtr p;
    if (object) p.m_object = static_cast<T*>(g_object_ref_sink(object));
    return p;
  }

  GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr& other) : m_object(other.m_object) {
    if (m_object) g_object_ref(m_object);
  }
  GObjectPtr& operator=(const GObjectPtr& other) {
    if (this != &other) *this = retain(other.m_object);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  void reset() {
    if (m_object) g_object_unref(std::exchange(m_object, nullptr));
  }

 private:
  T* m_object = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
// Holds a variant after `g_variant_ref_sink`, whether it was floating or not.
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

struct GMainLoopDeleter {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopDeleter>;

// One signal handler. It keeps the instance alive and disconnects on destruction, so
// no callback can reach the object that connected it once that object is gone.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong handler_id)
      : m_instance(GObjectPtr<GObject>::retain(G_OBJECT(instance))), m_id(handler_id) {}
  SignalConnection(SignalConnection&& other) noexcept
      : m_instance(std::move(other.m_instance)), m_id(std::exchange(other.m_id, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      m_instance = std::move(other.m_instance);
      m_id = std::exchange(other.m_id, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    // A disposed object has already dropped its handlers; asking first avoids a warning.
    if (m_id != 0 && m_instance && g_signal_handler_is_connected(m_instance.get(), m_id))
      g_signal_handler_disconnect(m_instance.get(), m_id);
    m_id = 0;
    m_instance.reset();
  }

 private:
  GObjectPtr<GObject> m_instance;
  gulong m_id = 0;
};

// Connects `callback` to `signal` of `instance` and returns the owning connection.
template <class Callback>
SignalConnection connect_signal(gpointer instance, const char* signal, Callback callback,
                                gpointer data) {
  return SignalConnection(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), data));
}

}  // namespace quillmoor
