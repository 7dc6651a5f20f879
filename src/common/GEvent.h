#pragma once
// Typed multicast events. An event holds an ordered list of callback slots; a removal empties
// its slot in place so that an invocation in progress keeps its positions, and ClearEvent
// compacts the empty slots on request.
//
//   GEvent<int> changed;
//   changed + GDelegate<int>::Bind<&Hud::OnScore>(&hud);
//   changed.Invoke(10);

#include <memory>
#include <vector>

class GDelegateBase {
 public:
  virtual ~GDelegateBase() = default;
  virtual bool Equals(const GDelegateBase& other) const = 0;
};

// A bound callback: the same function on the same target compares equal.
template <class... A>
class GDelegate final : public GDelegateBase {
 public:
  using Thunk = void (*)(void*, A...);

  template <auto Method, class T>
  static GDelegate Bind(T* target) {
    return GDelegate(target, [](void* t, A... a) { (static_cast<T*>(t)->*Method)(a...); });
  }
  // A free function; its address is its identity.
  GDelegate(void (*function)(A...))
      : target_(reinterpret_cast<void*>(function)),
        thunk_([](void* f, A... a) { reinterpret_cast<void (*)(A...)>(f)(a...); }) {}

  void operator()(A... a) const { thunk_(target_, a...); }

  bool Equals(const GDelegateBase& other) const override {
    auto* o = dynamic_cast<const GDelegate*>(&other);
    return o && o->target_ == target_ && o->thunk_ == thunk_;
  }

 private:
  GDelegate(void* target, Thunk thunk) : target_(target), thunk_(thunk) {}
  void* target_;
  Thunk thunk_;
};

class GEventBase {
 public:
  GEventBase() = default;
  virtual ~GEventBase() = default;

  void RemoveAllListeners() { m_methods.clear(); }

  void ClearEvent() {
    for (size_t i = m_methods.size(); i-- > 0;)
      if (!m_methods[i]) m_methods.erase(m_methods.begin() + static_cast<std::ptrdiff_t>(i));
  }

  void Invoke() { InvokeWith<>(); }

 protected:
  void AddListener(std::shared_ptr<GDelegateBase> del) {
    for (const auto& slot : m_methods)
      if (slot && slot->Equals(*del)) return;
    m_methods.push_back(std::move(del));
  }

  void RemoveListener(const GDelegateBase& del) {
    for (auto& slot : m_methods)
      if (slot && slot->Equals(del)) slot.reset();
  }

  // Walks the slots present when the invocation began. A callback may shorten the list
  // (RemoveAllListeners, ClearEvent); the walk then stops at the list's current end.
  template <class... A>
  void InvokeWith(A... args) {
    const size_t count = m_methods.size();
    for (size_t i = 0; i < count && i < m_methods.size(); ++i) {
      std::shared_ptr<GDelegateBase> slot = m_methods[i];  // a callback may grow the list
      if (auto* callback = dynamic_cast<GDelegate<A...>*>(slot.get())) (*callback)(args...);
    }
  }

  std::vector<std::shared_ptr<GDelegateBase>> m_methods;
};

template <class... A>
class GEvent : public GEventBase {
 public:
  void AddListener(GDelegate<A...> a) { GEventBase::AddListener(std::make_shared<GDelegate<A...>>(a)); }
  void RemoveListener(const GDelegate<A...>& a) { GEventBase::RemoveListener(a); }
  void Invoke(A... args) { this->template InvokeWith<A...>(args...); }

  friend GEvent& operator+(GEvent& p1, GDelegate<A...> p2) {
    p1.AddListener(p2);
    return p1;
  }
  friend GEvent& operator-(GEvent& p1, const GDelegate<A...>& p2) {
    p1.RemoveListener(p2);
    return p1;
  }
};
